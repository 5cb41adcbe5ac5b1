// The program's string table. Constant data; any thread may read it.
#ifndef VELTROP_RESOURCES_STRING_TABLE_H_
#define VELTROP_RESOURCES_STRING_TABLE_H_

namespace veltrop::resources {

inline constexpr int kAboutMenuStringId = 101;      // "&About Kessaly..."
inline constexpr int kSocketsFailedStringId = 103;  // "Windows sockets initialization failed."

// The string with resource id `id`; "" when the table has none (never nullptr).
const char* LoadResourceString(int id);

}  // namespace veltrop::resources

#endif  // VELTROP_RESOURCES_STRING_TABLE_H_
