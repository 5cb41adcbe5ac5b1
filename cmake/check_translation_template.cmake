# Checks that the translation template names texts from each place that shows them: the dialog
# templates, the string table, the window, the command tree, the LEDs and the status line.
file(READ "${TEMPLATE}" ts)
foreach(text "<source>Take pic</source>" "<source>Download all now</source>"
    "<source>Press key on remote or Esc to reset</source>" "<source>&amp;About Kessaly...</source>"
    "<source>&amp;Close</source>" "<source>its key moved to another command</source>"
    "<source>blinking</source>" "<source>Stopping after picture %1</source>"
    "<source>Can not connect to camera. Exiting.</source>" "<name>DialogTemplate</name>")
  string(FIND "${ts}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${TEMPLATE} lacks ${text}")
  endif()
endforeach()
