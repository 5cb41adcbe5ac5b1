// The camera library's exports, by their decorated names, in the order the binding looks them
// up (ascending byte order of the names). The entry-point table has one slot per name.
#ifndef VELTROP_CAMERA_LIBRARY_EXPORTS_H_
#define VELTROP_CAMERA_LIBRARY_EXPORTS_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace veltrop {

// Must change together with the list below. A list longer than this does not compile, but a
// shorter one does: the remaining elements become empty names, and their slots would match no real
// export.
inline constexpr size_t kExportCount = 122;

// A name's position is its slot: "_Cam_control_lcd@8" is 0, "_Cam_erase_all@0" is 1 and
// "_Cam_take_preview@0" is 121. Inserting a name shifts the slots after it, so take indexes from
// ExportIndex rather than writing them as numbers. In byte order '@' comes before '_', which puts
// "_Cam_get_audio@0" ahead of "_Cam_get_audio_buffer@8". The number after '@' counts the bytes of
// arguments, four for each.
inline constexpr std::array<std::string_view, kExportCount> kExportNames = {
    "_Cam_control_lcd@8",
    "_Cam_erase_all@0",
    "_Cam_erase_folder@4",
    "_Cam_erase_last@0",
    "_Cam_erase_opf@4",
    "_Cam_erase_select@4",
    "_Cam_error@0",
    "_Cam_format_memory_card@4",
    "_Cam_get_audio@0",
    "_Cam_get_audio_buffer@8",
    "_Cam_get_audio_size@4",
    "_Cam_get_battery_status@0",
    "_Cam_get_beep_mode@0",
    "_Cam_get_cam_type@4",
    "_Cam_get_cgain@0",
    "_Cam_get_color_bal@4",
    "_Cam_get_color_mode@0",
    "_Cam_get_com_handle@0",
    "_Cam_get_compression@0",
    "_Cam_get_current_setting@4",
    "_Cam_get_current_setting_2@4",
    "_Cam_get_datablock_size@0",
    "_Cam_get_digital_zoom@0",
    "_Cam_get_exposure@0",
    "_Cam_get_exposure_bias@4",
    "_Cam_get_flash_mode@0",
    "_Cam_get_focal_length@4",
    "_Cam_get_focus@0",
    "_Cam_get_folder_info@8",
    "_Cam_get_folder_name@8",
    "_Cam_get_folder_number@0",
    "_Cam_get_free_mem@0",
    "_Cam_get_id@4",
    "_Cam_get_iso_speed_ratings@0",
    "_Cam_get_last_setting@0",
    "_Cam_get_lcd@0",
    "_Cam_get_lcd_brightness@0",
    "_Cam_get_lcd_contrast@0",
    "_Cam_get_lcd_date_format@0",
    "_Cam_get_lcd_disp_direction@0",
    "_Cam_get_lcd_disp_language@0",
    "_Cam_get_lcd_picture_number@0",
    "_Cam_get_lcd_power_down@0",
    "_Cam_get_lcd_select_count@0",
    "_Cam_get_light_source@0",
    "_Cam_get_maker@4",
    "_Cam_get_memory_info@4",
    "_Cam_get_memory_select@0",
    "_Cam_get_memory_status@0",
    "_Cam_get_metering_mode@0",
    "_Cam_get_opf_count@0",
    "_Cam_get_packet_delay@0",
    "_Cam_get_picture_audio_buffer@12",
    "_Cam_get_picture_buffer@8",
    "_Cam_get_picture_count@0",
    "_Cam_get_picture_file@8",
    "_Cam_get_picture_file_name@8",
    "_Cam_get_picture_info@8",
    "_Cam_get_picture_size@4",
    "_Cam_get_protect_mode@4",
    "_Cam_get_raw_file@8",
    "_Cam_get_remaining_count@0",
    "_Cam_get_resolution@0",
    "_Cam_get_serial_no@4",
    "_Cam_get_session_time@0",
    "_Cam_get_sharpness@0",
    "_Cam_get_special_function@0",
    "_Cam_get_state@0",
    "_Cam_get_take_picture_info@4",
    "_Cam_get_thumbnail_buffer@8",
    "_Cam_get_thumbnail_file@8",
    "_Cam_get_thumbnail_size@4",
    "_Cam_get_time@4",
    "_Cam_get_time_value@0",
    "_Cam_get_tone_curve@0",
    "_Cam_get_version@4",
    "_Cam_get_ygain@0",
    "_Cam_protect_picture@8",
    "_Cam_pwr_off@0",
    "_Cam_ready@0",
    "_Cam_reset_dll@0",
    "_Cam_session_enabled@4",
    "_Cam_set_audio@4",
    "_Cam_set_beep_mode@4",
    "_Cam_set_cgain@4",
    "_Cam_set_color_bal@4",
    "_Cam_set_color_mode@4",
    "_Cam_set_compression@4",
    "_Cam_set_datablock_size@4",
    "_Cam_set_digital_zoom@4",
    "_Cam_set_exposure@4",
    "_Cam_set_exposure_bias@4",
    "_Cam_set_flash_mode@4",
    "_Cam_set_focal_length@4",
    "_Cam_set_focus@4",
    "_Cam_set_folder_name@4",
    "_Cam_set_id@4",
    "_Cam_set_iso_speed_ratings@4",
    "_Cam_set_last_setting@4",
    "_Cam_set_lcd_brightness@4",
    "_Cam_set_lcd_contrast@4",
    "_Cam_set_lcd_date_format@4",
    "_Cam_set_lcd_disp_direction@4",
    "_Cam_set_lcd_disp_language@4",
    "_Cam_set_lcd_power_down@4",
    "_Cam_set_lcd_string@4",
    "_Cam_set_light_source@4",
    "_Cam_set_memory_select@4",
    "_Cam_set_metering_mode@4",
    "_Cam_set_packet_delay@4",
    "_Cam_set_port@4",
    "_Cam_set_resolution@4",
    "_Cam_set_session_time@4",
    "_Cam_set_sharpness@4",
    "_Cam_set_special_function@4",
    "_Cam_set_speed@4",
    "_Cam_set_time@4",
    "_Cam_set_timer_led@4",
    "_Cam_set_ygain@4",
    "_Cam_setup_callback@8",
    "_Cam_take_pic@0",
    "_Cam_take_preview@0",
};

namespace internal {
// Not constexpr on purpose: reaching it during constant evaluation is a compile error.
inline size_t UnknownExportName() { return kExportCount; }
}  // namespace internal

// The entry-point slot of a decorated name; a name not in the list does not compile.
consteval size_t ExportIndex(std::string_view decorated_name) {
  // A plain linear search is enough, since consteval confines it to compile time and the program
  // only ever contains the resulting number.
  for (size_t i = 0; i < kExportCount; ++i) {
    // The whole decorated name has to match, leading underscore and byte count included:
    // "_Cam_erase_all@0" gives 1, while "Cam_erase_all" or "_Cam_erase_all@4" falls through to the
    // end. The first match wins, so a repeated name would leave its later slot unreachable.
    if (kExportNames[i] == decorated_name) return i;
  }
  // Reached only when nothing matched. The call is not a constant expression, so the compiler
  // rejects the use of ExportIndex that led here. If the function were made constexpr, a misspelt
  // name would compile and yield 122, one past the last slot.
  return internal::UnknownExportName();
}

}  // namespace veltrop

#endif  // VELTROP_CAMERA_LIBRARY_EXPORTS_H_
