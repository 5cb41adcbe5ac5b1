/*
 * Checks --name-pattern through the whole command line: a good pattern reaches the options
 * unchanged, and a bad one ends the start with the usage exit code and a message showing where the
 * mistake is.
 */
#include "app/name_pattern_option.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

#include "app/options.h"

namespace veltrop {
namespace {

CommandLine Parse(const char* argument) {
  return ParseCommandLine({QStringLiteral("veltrop"), QString::fromUtf8(argument)});
}

TEST(NamePatternOptionTest, AGoodPatternIsKeptAndABadOneEndsTheStartWithItsPlace) {
  const CommandLine good = Parse("--name-pattern={date}/{seq}-{name}.{ext}");
  EXPECT_TRUE(good.run);
  EXPECT_EQ(good.options.name_pattern, "{date}/{seq}-{name}.{ext}");
  EXPECT_TRUE(Parse("--show-progress").options.name_pattern.empty());

  const CommandLine bad = Parse("--name-pattern={date}/{sek}.{ext}");
  EXPECT_FALSE(bad.run);
  EXPECT_EQ(bad.exit_code, kUsageExitCode);
  EXPECT_TRUE(bad.text_to_stderr);
  // The message names the field, counts to it, and a caret stands under its brace.
  EXPECT_NE(bad.text.find("unknown field {sek}"), std::string::npos) << bad.text;
  // "{date}/" takes seven characters, so the brace of {sek} is the eighth. The caret's line has
  // nine spaces: two of indent and those seven.
  EXPECT_NE(bad.text.find("at character 8"), std::string::npos) << bad.text;
  EXPECT_NE(bad.text.find("\n  {date}/{sek}.{ext}\n         ^"), std::string::npos) << bad.text;

  // Refused in turn: an empty pattern, an absolute path, a step out of the download folder, and an
  // empty folder name.
  for (const char* refused : {"--name-pattern=", "--name-pattern=/tmp/{name}",
                              "--name-pattern=../{name}", "--name-pattern={date}//{name}"}) {
    const CommandLine line = Parse(refused);
    EXPECT_FALSE(line.run) << refused;
    EXPECT_EQ(line.exit_code, kUsageExitCode) << refused;
  }
  EXPECT_EQ(NamePatternMistake("{name}.{ext}"), "");
}

}  // namespace
}  // namespace veltrop
