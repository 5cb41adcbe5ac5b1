# Makes a complete translation from the translation template, as a translator would: every
# message's translation is "[xx] " and its English source.
#
#   cmake -DTEMPLATE=<veltrop.ts> -DOUTPUT=<veltrop_xx.ts> -P make_test_translation.cmake
file(READ "${TEMPLATE}" ts)
string(REPLACE "<TS version=\"2.1\">" "<TS version=\"2.1\" language=\"xx\">" ts "${ts}")
# One message at a time: its source (as the file escapes it) becomes its translation.
# A translator's comment may stand between them.
string(REGEX REPLACE
  "<source>([^<]*)</source>([^<]*(<comment>[^<]*</comment>[^<]*)?(<extracomment>[^<]*</extracomment>[^<]*)?)<translation type=\"unfinished\"></translation>"
  "<source>\\1</source>\\2<translation>[xx] \\1</translation>" ts "${ts}")
string(FIND "${ts}" "type=\"unfinished\"" left)
if(NOT left EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} holds a message this cannot translate")
endif()
file(WRITE "${OUTPUT}" "${ts}")
