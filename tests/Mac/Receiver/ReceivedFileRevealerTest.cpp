// Guards revealing and opening received files: a file name must never reach the file manager as anything
// but one encoded item, opening must hand over the file itself, and missing files and folders must lead
// to the alerts, not to a silent no-op.

#include "Mac/Receiver/ReceivedFileRevealer.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Mac/Receiver/ConnectionLinkKind.hpp"
#include "Mac/Receiver/TransferStatusLine.hpp"
#include "Platform/Workspace/SystemWorkspace.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Takes the place of the desktop: alerts, launched command lines and opened paths are collected
// instead of carried out, so the tests can check them without starting a program. Each step builds
// a fresh revealer whose callbacks hold the Recorder's address, so the Recorder must outlive it
// and not be moved. fileManagerAnswers decides whether gdbus succeeds and with it whether the
// xdg-open fallback is reached. The last test needs no Recorder and checks status texts and link
// kinds.
struct Recorder {
  std::vector<std::vector<std::string>> launched;
  std::vector<std::string> opened;
  std::vector<ReceivedHistoryAlert> alerts;
  bool fileManagerAnswers = true;

  ReceivedFileRevealer revealer() {
    return ReceivedFileRevealer([this](const ReceivedHistoryAlert& alert) { alerts.push_back(alert); },
                                [this](const std::vector<std::string>& argv) {
                                  // Recorded before the answer, so a gdbus call that fails still
                                  // counts as launched.
                                  launched.push_back(argv);
                                  return argv.front() != "gdbus" || fileManagerAnswers;
                                },
                                [this](const std::string& path) {
                                  opened.push_back(path);
                                  return true;
                                });
  }
};

TEST(ReceivedFileRevealerTest, ShowsTheFileAsOneEncodedItemOrFallsBackToItsFolder) {
  test::TempDir dir{"reveal"};
  // Apostrophe, double quotes, blanks and a percent sign are characters that could end the quoted
  // item early or pass for an escape if they went through unencoded.
  const fs::path file = dir / "it's a \"photo\" %.jpg";
  std::ofstream(file) << "x";
  ReceivedTransferRecord record;
  record.filename = file.filename().string();
  record.finalPath = file.string();

  Recorder recorder;
  recorder.revealer().revealReceivedFile(record);
  ASSERT_EQ(recorder.launched.size(), 1u);
  const auto& argv = recorder.launched[0];
  EXPECT_EQ(argv.front(), "gdbus");
  // The item list is the last argument but one: a bracketed list with a single quoted URI.
  EXPECT_EQ(argv.at(argv.size() - 2), "['" + SystemWorkspace::fileURI(file.string()) + "']");
  // The line above compares with fileURI itself, so this one checks apart from it that no raw
  // double quote is left.
  EXPECT_EQ(argv.at(argv.size() - 2).find('"'), std::string::npos);

  recorder.fileManagerAnswers = false;
  recorder.launched.clear();
  recorder.revealer().revealReceivedFile(record);
  ASSERT_EQ(recorder.launched.size(), 2u);
  // The fallback gets the folder, because xdg-open on the file would open the photo instead of
  // showing where it is.
  EXPECT_EQ(recorder.launched[1], (std::vector<std::string>{"xdg-open", dir.path().string()}));
  EXPECT_TRUE(recorder.alerts.empty());

  // Opening goes through the other callback and passes the plain path, not a URI.
  recorder.revealer().openReceivedFile(record);
  EXPECT_EQ(recorder.opened, std::vector<std::string>{file.string()});
  EXPECT_TRUE(recorder.alerts.empty());
}

TEST(ReceivedFileRevealerTest, OpensAHistoryFolderInTheFileManagerOrFallsBackToXdgOpen) {
  test::TempDir dir{"reveal-folder"};
  // The comma and the quotes would split or break the item list if they reached it unencoded.
  const fs::path folder = dir / "Wedding, \"day 2\"";
  fs::create_directories(folder);

  Recorder recorder;
  recorder.revealer().openHistoryDestination(folder.string());
  ASSERT_EQ(recorder.launched.size(), 1u);
  EXPECT_EQ(recorder.launched[0].front(), "gdbus");
  // Counted from the end, the method name comes just before the item list. ShowFolders opens the
  // folder itself rather than selecting it in its parent.
  EXPECT_EQ(recorder.launched[0].at(recorder.launched[0].size() - 3),
            "org.freedesktop.FileManager1.ShowFolders");
  EXPECT_EQ(recorder.launched[0].at(recorder.launched[0].size() - 2),
            "['" + SystemWorkspace::fileURI(folder) + "']");

  recorder.fileManagerAnswers = false;
  recorder.launched.clear();
  // The trailing slash is dropped on the way: "folder/" goes in and xdg-open gets "folder".
  recorder.revealer().openHistoryDestination(folder.string() + "/");
  ASSERT_EQ(recorder.launched.size(), 2u);
  EXPECT_EQ(recorder.launched[1], (std::vector<std::string>{"xdg-open", folder.string()}))
      << "the folder's own path, as the history keeps it";
  EXPECT_TRUE(recorder.alerts.empty());
  EXPECT_TRUE(recorder.opened.empty());
}

TEST(ReceivedFileRevealerTest, MissingItemsRaiseTheirAlerts) {
  Recorder recorder;
  ReceivedTransferRecord record;
  recorder.revealer().revealReceivedFile(record);  // nothing recorded: nothing happens
  record.filename = "gone.jpg";
  record.finalPath = "/nowhere/gone.jpg";
  recorder.revealer().revealReceivedFile(record);
  recorder.revealer().openReceivedFile(record);
  recorder.revealer().openHistoryDestination("/nowhere");
  // An empty destination is passed over without an alert, so these five calls raise three alerts.
  recorder.revealer().openHistoryDestination("");
  EXPECT_TRUE(recorder.launched.empty());
  EXPECT_TRUE(recorder.opened.empty());
  const ReceivedHistoryAlert missingFile{
      "mac.alert.missing_title", "mac.alert.missing_body", {"gone.jpg", "/nowhere/gone.jpg"}};
  EXPECT_EQ(recorder.alerts,
            (std::vector<ReceivedHistoryAlert>{
                missingFile,
                missingFile,
                {"mac.alert.missing_folder_title", "mac.alert.missing_folder_body", {"/nowhere"}}}));
}

TEST(ReceiverStatusTest, StatusLinesCarryTheirKindAndLinkKindsReadBack) {
  // Knows two templates and answers any other key with the key itself. Argument 1 is the peer, 2
  // the folder and 3 the file; the saved template uses them in the order 3, 2, 1.
  const ReceiverLocalize catalog = [](std::string_view key) {
    if (key == "mac.status.receiving_sub") return std::string("Receiving from %1$@ into %2$@: %3$@");
    if (key == "mac.status.saved_sub") return std::string("%3$@ saved in %2$@ (%1$@)");
    return std::string(key);
  };
  const auto line = TransferStatusLine::receiving(catalog, "Anna", "Wedding", "W_001.jpg", false);
  EXPECT_EQ(line, (TransferStatusLine{TransferStatusLine::Kind::receiving,
                                      "Receiving from Anna into Wedding: W_001.jpg"}));
  EXPECT_TRUE(line.isTransient());
  // A translation may reorder the arguments; a peer's name is never read as a placeholder.
  EXPECT_EQ(TransferStatusLine::saved(catalog, "Anna %@ %2$@", "Wedding", "a.jpg").text,
            "a.jpg saved in Wedding (Anna %@ %2$@)");
  // Without a catalog the text is the key followed by the arguments. Without a folder the key
  // loses its "_sub" and two arguments remain instead of three.
  EXPECT_EQ(TransferStatusLine::saved({}, "Anna", std::nullopt, "a.jpg").text,
            "mac.status.saved: Anna, a.jpg");
  EXPECT_EQ(TransferStatusLine::receiving({}, "P", std::nullopt, "S", true).text,
            "mac.status.receiving_fallback: P, S");
  // The German text begins like a receiving line, yet the line is not transient: the kind decides,
  // not the wording.
  EXPECT_FALSE(TransferStatusLine::failed("Empfange nichts").isTransient());

  // Raw values must match exactly; "USB" is not taken for usbThunderbolt. The loop then sends each
  // listed kind through its raw value and back.
  EXPECT_EQ(connectionLinkKindFromRaw("usbThunderbolt"), ConnectionLinkKind::usbThunderbolt);
  EXPECT_EQ(connectionLinkKindFromRaw("USB"), std::nullopt);
  for (const auto kind :
       {ConnectionLinkKind::wifi, ConnectionLinkKind::usbThunderbolt, ConnectionLinkKind::unknown}) {
    EXPECT_EQ(connectionLinkKindFromRaw(rawValue(kind)), kind);
  }
  EXPECT_EQ(displayNameKey(ConnectionLinkKind::unknown), "connection.local_network");
}

}  // namespace
}  // namespace kelmora
