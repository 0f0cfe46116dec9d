# Build time. The test build compiles and links about seventy test programs
# besides the program itself. Measured on a two-core machine:
#
# - lld links the test programs in about 40% of the default linker's time.
#   Where it is not installed the default linker is used.
# - Precompiled headers save a second or two in each file that parses many Qt
#   headers: the program's libraries and the widget tests (which share one).
#   Only other projects' headers belong in them: a change to one of our own
#   headers must not rebuild files that do not include it. Loading one costs
#   more than a second, so files that parse little do better without: the
#   GoogleTest programs, and the files moc's output is gathered in for the
#   widget tests (each test includes its own moc output).

option(PLAVORO_PCH "Precompile the standard library and Qt headers" ON)
option(PLAVORO_LLD "Link with lld where it is installed" ON)

if(PLAVORO_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" PLAVORO_HAVE_LLD)
  if(PLAVORO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

set(PLAVORO_PCH_STD
    <algorithm> <array> <cstdint> <cstdio> <filesystem> <functional> <map> <memory>
    <optional> <set> <string> <string_view> <utility> <vector>)
set(PLAVORO_PCH_CORE ${PLAVORO_PCH_STD}
    <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QString> <QStringList> <QTimer> <QUrl>)
set(PLAVORO_PCH_GFX ${PLAVORO_PCH_CORE} <QColor> <QFont> <QImage> <QPainter>)
set(PLAVORO_PCH_UI ${PLAVORO_PCH_GFX}
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QLabel> <QLineEdit> <QMenu>
    <QPushButton> <QTreeWidget> <QWidget>)
set(PLAVORO_PCH_QTEST ${PLAVORO_PCH_UI} <QSignalSpy> <QTest>)

# A precompiled header of `headers` for `target`.
function(plavoro_pch target)
  if(PLAVORO_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    # A precompiled header GCC cannot use is otherwise skipped in silence.
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

# `target` uses the precompiled header of `owner`, whose compile flags it
# shares; not in the file moc's output is gathered in, which holds nothing.
function(plavoro_pch_from target owner)
  if(PLAVORO_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
    get_target_property(bin ${target} BINARY_DIR)
    set_source_files_properties(${bin}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
