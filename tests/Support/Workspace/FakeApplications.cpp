/*
 * Builds a temporary XDG tree of desktop entries whose command is a recording shell script, and
 * points this process's environment at it. A launched entry writes its arguments to the current
 * records directory, and launches() reads them back. The single instance is created by the first
 * shared() call, which changes the environment for the whole process and so belongs before other
 * threads read it. beginRecording() starts an empty directory, separating later launches from
 * earlier ones.
 */
#include "tests/Support/Workspace/FakeApplications.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <tuple>

#include "Platform/Workspace/OpenWithApplications.hpp"

namespace kelmora::test {

namespace fs = std::filesystem;

namespace {

// The script reads this variable when it runs, so a new value redirects later launches without
// rewriting the script.
constexpr const char* kRecordsVariable = "KELMORA_TEST_LAUNCH_RECORDS";

// Creates missing parent directories and replaces an existing file.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

}  // namespace

FakeApplications& FakeApplications::shared() {
  // Removed at exit, with what the launches recorded.
  static FakeApplications applications;
  return applications;
}

// The script takes the tag as its first argument and records the rest: "viewer a.jpg b.jpg" leaves
// a file viewer.<pid>.launch holding a.jpg and b.jpg.
FakeApplications::FakeApplications() {
  const fs::path data = root_.path() / "data";
  const fs::path recorder = root_.path() / "bin" / "record-launch";
  // Each argument NUL-terminated, written aside and renamed so a reader never sees half a record.
  write(recorder,
        "#!/bin/sh\n"
        "tag=\"$1\"; shift\n"
        "dir=\"$" +
            std::string(kRecordsVariable) +
            "\"\n"
            "tmp=\"$dir/.$tag.$$\"\n"
            ": > \"$tmp\"\n"
            "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \"$tmp\"; done\n"
            "mv \"$tmp\" \"$dir/$tag.$$.launch\"\n");
  ::chmod(recorder.c_str(), 0755);

  // The types must each end in a semicolon, as the index loop below drops text after the last one.
  // In the field, %F passes all files to one launch and %f a single file.
  struct Entry {
    const char* tag;
    const char* name;
    const char* types;
    const char* field;
  };
  const Entry entries[] = {
      {"viewer", "Viewer", "image/jpeg;image/png;", "%F"},
      {"app9", "App 9", "image/jpeg;video/mp4;", "%F"},
      {"app10", "App 10", "image/jpeg;video/mp4;image/png;", "%F"},
      {"player", "Player", "video/mp4;", "%F"},
      {"single", "Single", "image/png;", "%f"},
      {"editor", "Editor", "text/plain;", "%F"},
      {"files", "Files", "inode/directory;", "%F"},
  };
  // What update-desktop-database would index: the database lists a type's applications from it.
  std::map<std::string, std::string> cache;
  for (const auto& entry : entries) {
    const std::string id = "kelmora-test-" + std::string(entry.tag) + ".desktop";
    write(data / "applications" / id, "[Desktop Entry]\nType=Application\nName=" + std::string(entry.name) +
                                          "\nExec=" + recorder.string() + " " + entry.tag + " " +
                                          entry.field + "\nMimeType=" + entry.types + "\nTerminal=false\n");
    std::string_view types = entry.types;
    // For "image/jpeg;image/png;" the semicolons at 10 and 20 yield image/jpeg and image/png. Over
    // all entries, image/png collects viewer, app10 and single, in that order.
    for (std::size_t start = 0, end; (end = types.find(';', start)) != std::string_view::npos;
         start = end + 1)
      cache[std::string(types.substr(start, end - start))] += id + ";";
  }
  std::string index = "[MIME Cache]\n";
  for (const auto& [type, ids] : cache) index += type + "=" + ids + "\n";
  write(data / "applications" / "mimeinfo.cache", index);
  // The type database itself is the system's.
  fs::create_directories(data);
  // A failed link is tolerated and does not stop the setup.
  std::error_code ignored;
  fs::create_directory_symlink("/usr/share/mime", data / "mime", ignored);
  // The default for image/png is the editor, which declares only text/plain; the other three
  // defaults declare the type they are named for.
  write(root_.path() / "config" / "mimeapps.list",
        "[Default Applications]\n"
        "image/jpeg=kelmora-test-viewer.desktop\n"
        "video/mp4=kelmora-test-app10.desktop\n"
        "image/png=kelmora-test-editor.desktop\n"
        "inode/directory=kelmora-test-files.desktop\n");
  // Left empty, so the user's and the system's own entries stay out of the lookups.
  fs::create_directories(root_.path() / "home" / ".local" / "share");
  fs::create_directories(root_.path() / "etc");

  ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_.path() / "home" / ".local" / "share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (root_.path() / "etc").c_str(), 1);
  ::unsetenv("XDG_CURRENT_DESKTOP");
  // Sets the records directory, so launches() has one to read from the start.
  beginRecording();
}

// Looks up the default application for a directory. Getting the Files entry of this tree shows
// that the lookup really uses it.
bool FakeApplications::active() const {
  const auto found = OpenWithApplications::applications(root_.path() / "data" / "applications");
  return found && found->defaultApplication && found->defaultApplication->desktopFile == desktopFile("files");
}

// Normalised, because active() compares it as a path.
fs::path FakeApplications::desktopFile(const std::string& tag) const {
  return (root_.path() / "data" / "applications" / ("kelmora-test-" + tag + ".desktop")).lexically_normal();
}

// Numbered directories keep recordings apart: a script already running still holds the old value
// and writes to the old place.
void FakeApplications::beginRecording() {
  records_ = root_.path() / "records" / std::to_string(++recording_);
  fs::create_directories(records_);
  ::setenv(kRecordsVariable, records_.c_str(), 1);
}

// A snapshot: a launch whose script has not yet renamed its record is not in it.
std::vector<FakeApplications::Launch> FakeApplications::launches() const {
  std::vector<Launch> found;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty result instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(records_, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".launch" || name.front() == '.') continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The tag ends at the first dot, so "viewer.4242.launch" gives "viewer"; tags must therefore
    // contain no dot.
    Launch launch{name.substr(0, name.find('.')), {}};
    std::size_t start = 0;
    // Splits at the terminators, so an empty argument is kept and a launch without arguments gives
    // an empty list.
    for (std::size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
      launch.arguments.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    found.push_back(std::move(launch));
  }
  // Directory order and process IDs vary between runs; sorting by tag and then arguments makes the
  // result comparable.
  std::sort(found.begin(), found.end(), [](const Launch& a, const Launch& b) {
    return std::tie(a.tag, a.arguments) < std::tie(b.tag, b.arguments);
  });
  return found;
}

}  // namespace kelmora::test
