// The simulated camera's exposure properties: FNumber, ExposureTime, ExposureProgramMode and
// ExposureBiasCompensation, as a body with a mode dial and the usual scales has them. Internal
// to the simulated camera.
#ifndef VELTROP_TESTING_PTPIP_EXPOSURE_PROPERTIES_H_
#define VELTROP_TESTING_PTPIP_EXPOSURE_PROPERTIES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "testing/ptpip/camera_state.h"

namespace veltrop::ptpip {

namespace prop {
inline constexpr uint16_t kFNumber = 0x5007, kExposureTime = 0x500D, kExposureProgramMode = 0x500E,
                          kExposureBiasCompensation = 0x5010;
}  // namespace prop

// FNumber f/2.8 ... f/22 in thirds (hundredths: 280 ... 2200), current f/4; ExposureTime in
// whole stops from 1/1000 s to 30 s (tenths of a millisecond: 10 ... 300000), current 1/125 s;
// ExposureProgramMode manual, automatic (current), aperture and shutter priority;
// ExposureBiasCompensation -3 ... +3 EV in thirds (thousandths: -3000 ... 3000), current 0.
void AddExposureProperties(std::map<uint16_t, Property>& properties);

// ExposureBiasCompensation as a range (-3000 ... 3000 in steps of 500) or as the enumeration
// again, keeping its current value when the new form has it (else 0). False for another form.
bool SetExposureBiasForm(Property& bias, std::string_view form);

// The control language's names of these properties ("f-number", "shutterspeed", "expprogram",
// "exposurecompensation"); nullopt for another name.
std::optional<uint16_t> ExposurePropertyCode(std::string_view name);

}  // namespace veltrop::ptpip

#endif  // VELTROP_TESTING_PTPIP_EXPOSURE_PROPERTIES_H_
