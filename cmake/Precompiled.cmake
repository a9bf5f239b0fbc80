# Precompiled headers: the standard library, {fmt}, nlohmann/json, GoogleTest and the Qt Widgets headers are
# parsed once per target instead of once per source file, which was most of a small file's compile time.
# Only third-party headers go in: our own change too often, and a change to one would rebuild its whole
# target. Every source still includes what it uses (the build without them, `-DKELMORA_PCH=OFF`, and the
# sanitizer builds keep that honest), so a header's absence from these lists changes nothing but speed.
option(KELMORA_PCH "Precompile the third-party headers of each target" ON)

set(KELMORA_PCH_STANDARD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <deque> <expected>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string>
  <string_view> <system_error> <thread> <unordered_map> <unordered_set> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)
set(KELMORA_PCH_QT
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFrame> <QHBoxLayout> <QImage> <QLabel> <QLineEdit>
  <QMenu> <QMessageBox> <QPainter> <QPainterPath> <QPointer> <QPushButton> <QScrollArea> <QString> <QTimer>
  <QToolButton> <QVBoxLayout> <QWidget>)
set(KELMORA_PCH_TEST <gtest/gtest.h>)

# kelmora_precompile(target [QT] [TEST]): the standard set, plus Qt Widgets and GoogleTest where asked.
function(kelmora_precompile target)
  if(NOT KELMORA_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;TEST" "" "" ${ARGN})
  set(headers ${KELMORA_PCH_STANDARD})
  if(ARG_QT)
    list(APPEND headers ${KELMORA_PCH_QT})
  endif()
  if(ARG_TEST)
    list(APPEND headers ${KELMORA_PCH_TEST})
    if(ARG_QT)
      list(APPEND headers <QTest>)
    endif()
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
