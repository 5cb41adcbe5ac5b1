// The simulated camera's text control language (README.md lists the commands).
#include <charconv>
#include <fstream>

#include "testing/ptpip/exposure_properties.h"
#include "testing/ptpip/simulated_camera.h"

namespace veltrop::ptpip {
namespace {

// Accepts plain decimal digits only and the whole text must be the number: "12x", "-1", an empty
// text and a value beyond 64 bits all give nullopt. The commands rely on this to detect a missing
// field, which reaches here as an empty text.
std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// "OP:REST" into the operation's code and the rest ("" when there is no colon). With
// `any_allowed`, "all" is kAnyOperation.
std::optional<uint16_t> OperationAndRest(std::string_view value, std::string_view* rest,
                                         bool any_allowed = false) {
  // Without a colon, find gives npos and substr(0, npos) is the whole value, so "OP" and "OP:"
  // both end with an empty rest. The rest is a view into the caller's text and must not outlive
  // it.
  const size_t colon = value.find(':');
  *rest = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
  if (any_allowed && value.substr(0, colon) == "all") return kAnyOperation;
  return OperationCode(value.substr(0, colon));
}

// "%2F" and the like into their bytes; nullopt for a "%" without two hex digits after it.
std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned byte = 0;
    // Both digits must lie inside the text: for "%2" at the end, i + 2 equals the size and the
    // escape is rejected before from_chars could read past it.
    if (i + 2 >= text.size()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16);
    // For "%2G" the parse succeeds but stops after the "2", so the end position has to be compared
    // as well.
    if (error != std::errc() || end != text.data() + i + 3) return std::nullopt;
    out += static_cast<char>(byte);
    // Together with the loop's own step this passes the three characters of the escape.
    i += 2;
  }
  return out;
}

// "CARD:PATH" and the rest after the next colon ("" when none); nullopt without a card 1 or 2.
std::optional<int> CardAndPath(std::string_view value, std::string* path, std::string_view* rest) {
  // The path ends at the second colon, so it cannot contain one: "1:F/A:500" gives card 1, path
  // "F/A" and rest "500". The outputs are left untouched when the card is not valid.
  const size_t first = value.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const auto card = Number(value.substr(0, first));
  if (!card || (*card != 1 && *card != 2)) return std::nullopt;
  const size_t next = value.find(':', first + 1);
  *path = std::string(
      value.substr(first + 1, next == std::string_view::npos ? next : next - first - 1));
  *rest = next == std::string_view::npos ? std::string_view() : value.substr(next + 1);
  return static_cast<int>(*card);
}

// Tries the names here, then the exposure names, then a hexadecimal code such as "0x5007". A code
// given in hexadecimal is not checked against the properties the camera has; that is left to the
// caller.
std::optional<uint16_t> PropertyCode(std::string_view name) {
  constexpr std::pair<const char*, uint16_t> kNames[] = {{"batterylevel", prop::kBatteryLevel},
                                                         {"imagesize", prop::kImageSize},
                                                         {"compression", prop::kCompressionSetting},
                                                         {"whitebalance", prop::kWhiteBalance},
                                                         {"focallength", prop::kFocalLength},
                                                         {"focusmode", prop::kFocusMode},
                                                         {"flashmode", prop::kFlashMode},
                                                         {"iso", prop::kExposureIndex},
                                                         {"datetime", prop::kDateTime}};
  for (const auto& [known, code] : kNames) {
    if (name == known) return code;
  }
  if (const auto exposure = ExposurePropertyCode(name)) return exposure;
  if (name.size() > 2 && name.substr(0, 2) == "0x") {
    uint16_t code = 0;
    // The "0x" is skipped by hand because from_chars does not accept a prefix. A code too large
    // for 16 bits, such as "0x12345", is reported as an error and gives nullopt.
    const auto [end, error] = std::from_chars(name.data() + 2, name.data() + name.size(), code, 16);
    if (error == std::errc() && end == name.data() + name.size()) return code;
  }
  return std::nullopt;
}

}  // namespace

// Splits the command into key and value, then runs the one branch that matches the key. The same
// string carries the result on success and the reason on failure, so it must be a different object
// from the command, which the value views keep pointing into. Commands with nothing to report
// succeed with an empty answer.
bool SimulatedCamera::Control(const std::string& command, std::string* answer) {
  std::string* const error = answer;
  answer->clear();
  // Only the first "=" separates, so a value may contain more of them. A command without one is
  // all key and has an empty value.
  const size_t equals = command.find('=');
  const std::string key = command.substr(0, equals);
  const std::string_view value = equals == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(command).substr(equals + 1);
  const auto fail = [&](const char* why) {
    *error = "\"" + command + "\": " + why;
    return false;
  };
  std::string_view rest;
  if (key == "shutter") {
    PressShutter();
  } else if (key == "gone") {
    Gone();
  } else if (key == "back") {
    Back();
  } else if (key == "file") {
    // file=CARD:PATH:SIZE
    const size_t first = value.find(':'), last = value.rfind(':');
    // The two positions are equal when there is one colon or none, both of which lack a field.
    // Past the check below, first lies before last, which keeps the path's length from wrapping.
    // Since the size follows the last colon, a path may contain colons: "1:A:B:500" is path "A:B".
    const auto size = last == first ? std::nullopt : Number(value.substr(last + 1));
    const auto card =
        first == std::string_view::npos ? std::nullopt : Number(value.substr(0, first));
    if (!size || !card || (*card != 1 && *card != 2)) return fail("want file=CARD:PATH:SIZE");
    if (AddFile(static_cast<int>(*card), std::string(value.substr(first + 1, last - first - 1)),
                *size) == 0) {
      return fail("the path is taken");
    }
  } else if (key == "many") {
    // many=CARD:FOLDER:COUNT:SIZE
    const size_t first = value.find(':'), last = value.rfind(':');
    // The colon before the last one. With last at 0, last - 1 would wrap to npos and the search
    // would find the last colon again, so that case is excluded first.
    const size_t middle = last == std::string_view::npos || last == 0 ? std::string_view::npos
                                                                      : value.rfind(':', last - 1);
    const auto card =
        first == std::string_view::npos ? std::nullopt : Number(value.substr(0, first));
    // For "1:F:3:500" the colons are at 1, 3 and 5, giving folder "F", count 3 and size 500. With
    // fewer than three colons, middle is missing or falls on first, and the count stays empty.
    const auto count = middle == std::string_view::npos || middle <= first
                           ? std::nullopt
                           : Number(value.substr(middle + 1, last - middle - 1));
    const auto size = count ? Number(value.substr(last + 1)) : std::nullopt;
    // The upper limit on the count also keeps the cast to 32 bits below from losing anything.
    if (!card || (*card != 1 && *card != 2) || !count || !size || *count > 10000000) {
      return fail("want many=CARD:FOLDER:COUNT:SIZE");
    }
    *answer = std::to_string(AddFiles(static_cast<int>(*card),
                                      std::string(value.substr(first + 1, middle - first - 1)),
                                      static_cast<uint32_t>(*count), *size));
  } else if (key == "capture_size" || key == "battery" || key == "rate" || key == "rawjpeg" ||
             key == "stranger") {
    // These keys share one parse, and the tests below pick the single setter for the key. The last
    // two are switches: 0 is off and any other number is on.
    const auto n = Number(value);
    if (!n) return fail("want a number");
    if (key == "capture_size") SetCaptureSize(*n);
    if (key == "battery") SetBattery(static_cast<int>(*n));
    if (key == "rate") SetTransferRate(*n);
    if (key == "rawjpeg") SetRawPlusJpeg(*n != 0);
    if (key == "stranger") SetStranger(*n != 0);
  } else if (key == "busy_after_capture" || key == "event_delay") {
    const auto n = Number(value);
    if (!n) return fail("want a number of milliseconds");
    if (key == "busy_after_capture") SetBusyAfterCapture(std::chrono::milliseconds(*n));
    if (key == "event_delay") DelayEvents(std::chrono::milliseconds(*n));
  } else if (key == "announce" || key == "unreadable") {
    // announce=CARD:PATH:SIZE, unreadable=CARD:PATH[:RESPONSE]
    std::string path;
    const auto card = CardAndPath(value, &path, &rest);
    if (!card) return fail("want CARD:PATH:...");
    if (key == "announce") {
      const auto size = Number(rest);
      if (!size) return fail("want announce=CARD:PATH:SIZE");
      if (!AnnounceSize(*card, path, *size)) return fail("no such file");
    } else {
      // With no response named, reading fails with kGeneralError. A named kOk is handed on as 0
      // instead of its code, as it is for session, delete and refuse.
      const auto code =
          rest.empty() ? std::optional<uint16_t>(rc::kGeneralError) : ResponseCode(rest);
      if (!code) return fail("unknown response code");
      if (!RefuseReading(*card, path, *code == rc::kOk ? 0 : *code)) return fail("no such file");
    }
  } else if (key == "escaped_file") {
    // escaped_file=CARD:FOLDER/NAME:SIZE, the name in %XX escapes for any byte (":" too)
    std::string path;
    const auto card = CardAndPath(value, &path, &rest);
    const auto size = Number(rest);
    // The folder is split off before the escapes are decoded, so a "%2F" in the name cannot be
    // taken for a separator. For "1:F/a%3Ab:10" the folder is "F", the name "a:b" and the size 10.
    // The folder itself is not unescaped.
    const size_t slash = path.rfind('/');
    const auto name = slash == std::string::npos ? std::nullopt : Unescaped(path.substr(slash + 1));
    if (!card || !size || !name) return fail("want escaped_file=CARD:FOLDER/NAME:SIZE");
    if (AddNamedFile(*card, path.substr(0, slash), *name, *size) == 0) {
      return fail("the name is taken");
    }
  } else if (key == "hang") {
    const auto op = OperationAndRest(value, &rest);
    const auto n = rest.empty() ? std::optional<uint64_t>() : Number(rest);
    if (!op || (!rest.empty() && !n)) return fail("want hang=OPERATION[:TIMES]");
    // Without TIMES the count is -1; CommandChannel::Run counts down only positive hang counts, so
    // a negative one does not run out.
    Hang(*op, n ? static_cast<int>(*n) : -1);
  } else if (key == "session") {
    const auto code = ResponseCode(value);
    if (!code) return fail("unknown response code");
    RefuseSession(*code == rc::kOk ? 0 : *code);
  } else if (key == "delay" || key == "drop") {
    const auto op = OperationAndRest(value, &rest);
    // The number is required here: a missing one is an empty rest, which Number rejects. It is
    // milliseconds for delay and, for drop, the bytes of content that SendData compares with.
    const auto n = Number(rest);
    if (!op || !n) return fail("want OPERATION:NUMBER");
    if (key == "delay") SetDelay(*op, std::chrono::milliseconds(*n));
    if (key == "drop") DropDuringData(*op, *n);
  } else if (key == "busy") {
    // The one command that accepts "all", which stands for kAnyOperation; Run falls back to that
    // entry when the operation has no busy count of its own.
    const auto op = OperationAndRest(value, &rest, true);
    std::string_view after;
    // Splits "TIMES:AFTER". "busy=all:2:1" gives 2 busy answers after 1 normal one, while
    // "busy=all::3" leaves TIMES empty, hence -1, after 3 normal ones.
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
      after = rest.substr(colon + 1);
      rest = rest.substr(0, colon);
    }
    const auto n = rest.empty() ? std::optional<uint64_t>() : Number(rest);
    const auto first = after.empty() ? std::optional<uint64_t>(0) : Number(after);
    if (!op || (!rest.empty() && !n) || !first) {
      return fail("want busy=OPERATION[:TIMES[:AFTER]]");
    }
    SetBusy(*op, n ? static_cast<int>(*n) : -1, static_cast<int>(*first));
  } else if (key == "hold" || key == "release") {
    const auto op = OperationCode(value);
    if (!op) return fail("unknown operation");
    if (key == "hold") Hold(*op);
    if (key == "release") Release(*op);
  } else if (key == "delete") {
    // The text after the colon is optional and is passed on as an empty string when absent.
    const size_t colon = value.find(':');
    const auto code = ResponseCode(value.substr(0, colon));
    if (!code) return fail("unknown response code");
    RefuseDelete(*code == rc::kOk ? 0 : *code,
                 colon == std::string_view::npos ? "" : std::string(value.substr(colon + 1)));
  } else if (key == "refuse") {
    const auto op = OperationAndRest(value, &rest);
    const auto code = ResponseCode(rest);
    if (!op || !code) return fail("want refuse=OPERATION:RESPONSE");
    Refuse(*op, *code == rc::kOk ? 0 : *code);
  } else if (key == "files") {
    // Entries are joined with commas and no escaping; an empty list is an empty answer and still a
    // success.
    for (const std::string& file : Files()) *answer += (answer->empty() ? "" : ",") + file;
  } else if (key == "captures") {
    for (const int64_t us : CaptureTimes())
      *answer += (answer->empty() ? "" : ",") + std::to_string(us);
  } else if (key == "sessions") {
    *answer = std::to_string(Sessions());
  } else if (key == "count") {
    const auto op = OperationCode(value);
    if (!op) return fail("unknown operation");
    *answer = std::to_string(Count(*op));
  } else if (key == "property") {
    const auto code = PropertyCode(value);
    // A name that is not known and a property that has no current value end in the same error.
    const auto current = code ? Property(*code) : std::nullopt;
    if (!current) return fail("unknown property");
    *answer = *current;
  } else if (key == "save") {
    // save=CARD:PATH:FILE
    const size_t first = value.find(':'), last = value.rfind(':');
    const auto card =
        first == std::string_view::npos ? std::nullopt : Number(value.substr(0, first));
    if (!card || last == first) return fail("want save=CARD:PATH:FILE");
    const auto bytes =
        Content(static_cast<int>(*card), std::string(value.substr(first + 1, last - first - 1)));
    // Tested before the output file is opened, so an unknown path neither creates nor empties a
    // file on disk.
    if (!bytes) return fail("no such file");
    std::ofstream out(std::string(value.substr(last + 1)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
    // A stream that failed to open stays failed through the write, so this check covers the open
    // as well.
    if (!out) return fail("cannot write the file");
  } else if (key == "exposurebias") {
    if (!SetExposureBiasForm(value)) return fail("want exposurebias=range or exposurebias=enum");
  } else if (key == "choice") {
    // choice=PROPERTY:VALUE
    const size_t colon = value.find(':');
    // Split at the first colon, so the chosen value may contain colons of its own.
    const auto code = PropertyCode(value.substr(0, colon));
    // The order matters: a missing colon must be caught before colon + 1 is used, since npos + 1
    // wraps to 0 and would pass the whole text as the value.
    if (!code || colon == std::string_view::npos ||
        !SetChoice(*code, std::string(value.substr(colon + 1)))) {
      return fail("want choice=PROPERTY:VALUE of a text property");
    }
  } else if (key == "without") {
    const auto code = PropertyCode(value);
    if (!code) return fail("unknown property");
    RemoveProperty(*code);
  } else {
    return fail("unknown command");
  }
  return true;
}

}  // namespace veltrop::ptpip
