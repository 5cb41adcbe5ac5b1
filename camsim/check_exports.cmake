# cmake -DLIBRARY=<libolcamapi.so> -P check_exports.cmake
# Checks that the camera library exports exactly the 45 operations the program calls.
set(expected
  Cam_erase_all Cam_error Cam_get_audio Cam_get_battery_status Cam_get_beep_mode
  Cam_get_cam_type Cam_get_cgain Cam_get_color_bal Cam_get_color_mode Cam_get_compression
  Cam_get_datablock_size Cam_get_digital_zoom Cam_get_flash_mode Cam_get_focal_length
  Cam_get_focus Cam_get_id Cam_get_iso_speed_ratings Cam_get_light_source Cam_get_maker
  Cam_get_memory_info Cam_get_picture_buffer Cam_get_picture_count Cam_get_picture_file
  Cam_get_picture_file_name Cam_get_picture_info Cam_get_picture_size Cam_get_remaining_count
  Cam_get_resolution Cam_get_serial_no Cam_get_sharpness Cam_get_special_function
  Cam_get_version Cam_reset_dll Cam_set_audio Cam_set_beep_mode Cam_set_color_mode
  Cam_set_flash_mode Cam_set_focal_length Cam_set_focus Cam_set_iso_speed_ratings
  Cam_set_light_source Cam_set_port Cam_set_resolution Cam_take_pic Cam_take_preview)

execute_process(COMMAND nm -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[ \t]T Cam_[A-Za-z0-9_]+" lines "${listing}")
set(found)
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".*T (Cam_[A-Za-z0-9_]+)" "\\1" name "${line}")
  list(APPEND found ${name})
endforeach()
list(SORT found)
list(SORT expected)
list(LENGTH expected expected_count)
if(NOT expected_count EQUAL 45)
  message(FATAL_ERROR "expected list has ${expected_count} names")
endif()
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports differ.\nexpected: ${expected}\nfound:    ${found}")
endif()
message(STATUS "all 45 operations exported, nothing else")
