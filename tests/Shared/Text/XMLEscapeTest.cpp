// Guards against a metadata packet that a name or value with markup characters would break or extend
// (an attribute closed early, an element injected), and against escaping that mangles UTF-8.
#include "Shared/Text/XMLEscape.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(XMLEscape, WritesTheFourMarkupCharactersAsEntitiesAndCopiesEverythingElse) {
  struct Case {
    std::string input;
    std::string escaped;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a&b", "a&amp;b"},
      {"\"/><x:evil a=\"", "&quot;/&gt;&lt;x:evil a=&quot;"},
      {"&amp;", "&amp;amp;"},
      {"it's", "it's"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x93\xB7 <1>",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x93\xB7 &lt;1&gt;"},
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const auto& c : cases) EXPECT_EQ(escapedXMLText(c.input), c.escaped) << c.input;
}

}  // namespace
}  // namespace kelmora
