/*
 * Checks the texts by the words that matter in them rather than in full, so that wording can
 * change while the cause and the remedy stay named. Tables pair each code or kind with its words,
 * and one loop runs over each table.
 */
#include "app/connect_failure.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

TEST(ConnectFailureTest, EachResultWithACauseNamesItAndWhatToDo) {
  const std::vector<std::pair<int32_t, const char*>> cases = {
      {-52, "No camera was found"},
      {-7, "did not answer"},
      {-10, "did not answer"},
      {-53, "held by another program"},
      {-31, "plugdev"},
      {-105, "model is not known"},
      {-5, "malformed"},
      {-2, "standard error"},
      {-113, "refused the session"},
      {-102, "not in the protocol"},
  };
  for (const auto& [result, words] : cases) {
    const std::string message =
        ConnectFailureMessage("Can not connect to camera. Exiting.", result);
    // rfind with position 0 can match only at the very start, so this checks that the original
    // message comes first, followed by the blank line.
    EXPECT_EQ(message.rfind("Can not connect to camera. Exiting.\n\n", 0), 0u) << result;
    EXPECT_NE(message.find(words), std::string::npos) << result << ": " << message;
  }
  EXPECT_NE(ConnectFailureReason(-53).find("file manager"), std::string::npos);
}

TEST(ConnectFailureTest, OtherResultsKeepTheMessageAsItIs) {
  // Positive results and negative ones without a case both take the default branch.
  for (int32_t result : {1, 3, -1, -6, -1000}) {
    EXPECT_EQ(ConnectFailureMessage("Can not connect to camera. Exiting.", result),
              "Can not connect to camera. Exiting.")
        << result;
  }
}

TEST(ConnectFailureTest, AMistypedCameraKindIsNamedWithTheValidOnes) {
  // "Simulated" shows that case counts, and "a\nb" that a control byte is shown as '?'.
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"gphot", {"VELTROP_CAMERA is \"gphot\"", "gphoto", "simulated"}},
      {"Simulated", {"\"Simulated\"", "names no camera library"}},
      {"a\nb", {"\"a?b\""}},
      {"gphoto", {"libolcamapi_gphoto.so", "could not be loaded", "libgphoto2"}},
      {"simulated", {"libolcamapi_simulated.so", "could not be loaded"}},
  };
  for (const auto& [kind, words] : cases) {
    const std::string reason = LibraryFailureReason(kind);
    for (const std::string& word : words) {
      EXPECT_NE(reason.find(word), std::string::npos) << kind << ": " << reason;
    }
  }
  // Null and empty both mean that no kind was chosen.
  EXPECT_EQ(LibraryFailureReason(nullptr), "");
  EXPECT_EQ(LibraryFailureReason(""), "");
}

}  // namespace
}  // namespace veltrop
