/*
 * Puts a shell script and a desktop entry in a temporary tree, then points XDG_DATA_DIRS at that
 * tree so a start of the entry runs the script. The script and this process share just an
 * environment variable naming the current records folder: beginRecording sets it, a started
 * process inherits it, and launches reads what the script left there. The tree and the variables
 * must be in place before GLib first looks, so the constructor does all of it, down to the first
 * beginRecording.
 */
#include "tests/Support/Workspace/FakeLightroom.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kelmora::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordsVariable = "KELMORA_TEST_LIGHTROOM_RECORDS";

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

}  // namespace

FakeLightroom& FakeLightroom::shared() {
  static FakeLightroom lightroom;
  return lightroom;
}

FakeLightroom::FakeLightroom() {
  const fs::path recorder = root_.path() / "bin" / "lightroom";
  // Each argument NUL-terminated, written aside and renamed (named by time) so a reader never sees half
  // a record and launches sort oldest first.
  write(recorder,
        "#!/bin/sh\n"
        "dir=\"$" +
            std::string(kRecordsVariable) +
            "\"\n"
            "name=$(date +%s%N).$$\n"
            ": > \"$dir/.$name\"\n"
            "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \"$dir/.$name\"; done\n"
            "mv \"$dir/.$name\" \"$dir/$name.launch\"\n");
  ::chmod(recorder.c_str(), 0755);
  write(desktopFile(), "[Desktop Entry]\nType=Application\nName=Adobe Lightroom Classic\nExec=" +
                           recorder.string() + " %f\nTerminal=false\n");
  fs::create_directories(emptyDataFolder() / "applications");
  ::setenv("XDG_DATA_DIRS", (root_.path() / "data").c_str(), 1);
  beginRecording();
}

fs::path FakeLightroom::desktopFile() const {
  return root_.path() / "data" / "applications" / "com.adobe.LightroomClassicCC7.desktop";
}

fs::path FakeLightroom::emptyDataFolder() const {
  return root_.path() / "nothing";
}

// The folder is made before the variable names it, since the script does not create it. The
// constructor's call gives records/1 and the next one records/2. A process started earlier keeps
// the value it inherited, so its late record lands in the old folder and stays out of the new
// list.
void FakeLightroom::beginRecording() {
  records_ = root_.path() / "records" / std::to_string(++recording_);
  fs::create_directories(records_);
  ::setenv(kRecordsVariable, records_.c_str(), 1);
}

std::vector<std::vector<std::string>> FakeLightroom::launches() const {
  std::vector<std::pair<std::string, std::vector<std::string>>> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(records_, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".launch" || name.front() == '.') continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Every argument ends in NUL, so "a\0b c\0" gives "a" and "b c", a lone "\0" gives one empty
    // argument, and an empty file gives an empty list.
    for (std::size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
      arguments.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    found.emplace_back(name, std::move(arguments));
  }
  // Names start with seconds and nanoseconds, digits of equal width, so text order is time order.
  std::sort(found.begin(), found.end());
  std::vector<std::vector<std::string>> out;
  for (auto& [name, arguments] : found) out.push_back(std::move(arguments));
  return out;
}

}  // namespace kelmora::test
