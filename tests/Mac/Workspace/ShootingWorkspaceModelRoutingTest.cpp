// Guards the workspace model's routing table (the class comment of ImageCaptureBackgroundShootingService)
// against going stale, and the one-writer rule against a writable reference creeping back: every member
// the table lists must be declared in the header of the topic it names, every value a topic is said to
// own must be the one its view holds writable and the one the model marks const for it, no topic's view
// may hold a value writable that the table does not give it, and the model hands out none writable.

#include "Mac/Workspace/ShootingWorkspaceModel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace kelmora {
namespace {

namespace fs = std::filesystem;

static_assert(std::is_same_v<ShootingWorkspaceModel, ImageCaptureBackgroundShootingService>);

const fs::path kModelHeader = "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp";

std::string readSource(const fs::path& relative) {
  const char* root = std::getenv("KELMORA_SOURCE_DIR");
  std::ifstream in(fs::path(root ? root : ".") / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with its line comments removed, so a name only mentioned in a comment is not a declaration.
std::string withoutComments(const std::string& text) {
  return std::regex_replace(text, std::regex("//[^\n]*"), "");
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> found;
  const std::regex word(R"(\w+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

struct Row {
  std::vector<std::string> members;
  std::set<std::string> owns;
};

// The table's rows by topic ("selection", …, "model"): each starts at "//   <topic>()" (or "the model")
// and runs on over the lines indented under it; "owns:" splits the members from the owned values.
std::map<std::string, Row> routingTable(const std::string& header) {
  std::map<std::string, std::string> text;
  std::string topic;
  const std::regex start(R"(^//   (?:(\w+)\(\)|the (model)) +(.*)$)");
  const std::regex more(R"(^// {16}(\S.*)$)");
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, start)) {
      topic = match[1].matched ? match[1].str() : match[2].str();
      text[topic] += " " + match[3].str();
    } else if (!topic.empty() && std::regex_match(line, match, more)) {
      text[topic] += " " + match[1].str();
    } else if (!topic.empty()) {
      break;
    }
  }
  std::map<std::string, Row> rows;
  for (const auto& [name, body] : text) {
    const auto split = body.find("owns:");
    rows[name].members = words(body.substr(0, split));
    if (split != std::string::npos) {
      for (const auto& owned : words(body.substr(split + 5))) rows[name].owns.insert(owned);
    }
  }
  return rows;
}

fs::path topicHeader(const std::string& topic) {
  if (topic == "model") return kModelHeader;
  std::string type = topic;
  type[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
  return fs::path("Mac/Workspace") / ("ShootingWorkspace" + type + ".hpp");
}

// The names of the `Published<…>& name;` members a header's views hold writable.
std::set<std::string> writableReferences(const std::string& header) {
  std::set<std::string> names;
  const std::regex writable(R"((?:^|\n)\s+Published<[^\n]*>&\s+(\w+);)");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), writable); it != std::sregex_iterator();
       ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

// The model's public values in a topic's section of its published state ("// Written by topic()."), by
// name, with the topic; the model's own section ("// Written by the model itself.") is left out.
std::map<std::string, std::string> topicValues(const std::string& header) {
  std::map<std::string, std::string> owners;
  const std::regex section(R"(^  // Written by (?:(\w+)\(\)|the model itself)\.$)");
  const std::regex value(R"(const Published<[^;{]*>&\s+(\w+)\{\s*(\w+)_\};)");
  std::optional<std::string> topic;  // none before the first section
  std::istringstream lines(std::regex_replace(header, std::regex(R"(\{\n\s+)"), "{"));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, section)) {
      topic = match[1].matched ? match[1].str() : std::string();
    } else if (topic && line.find("// ----") != std::string::npos) {
      break;
    } else if (topic && std::regex_search(line, match, value)) {
      EXPECT_EQ(match[1].str(), match[2].str()) << "a public value stands for its own storage";
      if (!topic->empty()) owners[match[1].str()] = *topic;
    }
  }
  EXPECT_TRUE(topic) << "the published state is split in sections by writer";
  return owners;
}

TEST(ShootingWorkspaceModelRoutingTest, EveryListedMemberIsDeclaredOnTheTopicItNames) {
  const auto rows = routingTable(readSource(kModelHeader));
  ASSERT_EQ(rows.size(), 7u) << "selection, filters, marks, order, history, intake and the model";
  for (const auto& [topic, row] : rows) {
    const std::string header = withoutComments(readSource(topicHeader(topic)));
    ASSERT_FALSE(header.empty()) << topicHeader(topic);
    EXPECT_FALSE(row.members.empty()) << topic;
    for (const auto& member : row.members) {
      EXPECT_TRUE(std::regex_search(header, std::regex("\\b" + member + "\\s*\\(")))
          << member << " is listed under " << topic << "() but not declared in " << topicHeader(topic);
    }
  }
}

TEST(ShootingWorkspaceModelRoutingTest, EachOwnedValueIsWritableInItsOwnerAloneAndConstOnTheModel) {
  const std::string model = readSource(kModelHeader);
  const auto rows = routingTable(model);
  const auto marked = topicValues(model);
  std::set<std::string> owned;
  for (const auto& [topic, row] : rows) {
    if (topic == "model") continue;
    const auto writable = writableReferences(withoutComments(readSource(topicHeader(topic))));
    EXPECT_EQ(writable, row.owns) << topic << "() holds writable exactly the values the table gives it";
    for (const auto& value : row.owns) {
      EXPECT_TRUE(owned.insert(value).second) << value << " has a second owner in " << topic << "()";
      const auto mark = marked.find(value);
      EXPECT_TRUE(mark != marked.end() && mark->second == topic)
          << value << " is not in the section of " << topic << "() on the model";
    }
  }
  for (const auto& [value, topic] : marked) {
    EXPECT_TRUE(owned.contains(value))
        << value << " is in the section of " << topic << "() but the table omits it";
  }
}

TEST(ShootingWorkspaceModelRoutingTest, TheModelHandsOutEveryPublishedValueConst) {
  const std::string model = withoutComments(readSource(kModelHeader));
  const auto open = model.find("class ImageCaptureBackgroundShootingService final");
  const auto closed = model.find("\n private:", open);
  ASSERT_NE(closed, std::string::npos);
  const std::string members = model.substr(open, closed - open);
  EXPECT_FALSE(std::regex_search(members, std::regex(R"(\n\s+Published<)")))
      << "a published value of the model is public and writable";
  EXPECT_TRUE(std::regex_search(members, std::regex(R"(const Published<[^;{]*>&\s+session\{)")));
}

TEST(ShootingWorkspaceModelRoutingTest, TheFilmstripsViewOfTheModelHandsOutNoWritableValue) {
  EXPECT_TRUE(writableReferences(withoutComments(readSource("Mac/Filmstrip/ShootingFilmstripModelView.hpp")))
                  .empty());
  const std::string view = withoutComments(readSource("Mac/Filmstrip/ShootingFilmstripModelView.hpp"));
  EXPECT_FALSE(std::regex_search(view, std::regex(R"(virtual\s+Published<)")))
      << "a value of the model is read const and changed by asking";
}

}  // namespace
}  // namespace kelmora
