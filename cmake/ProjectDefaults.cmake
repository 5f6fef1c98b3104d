# Compiler settings every target of the project shares.

# Warnings, in every preset (ci and asan make them errors). Outside libraries come in as system
# headers (imported targets, /usr/include), so their macros and inline code set off none of these.
add_library(vindorax_defaults INTERFACE)
target_compile_options(vindorax_defaults INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers -Wshadow
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>
  $<$<BOOL:${VINDORAX_WERROR}>:-Werror>)
target_compile_definitions(vindorax_defaults INTERFACE
  QT_NO_KEYWORDS
  VINDORAX_BUNDLE_ID="${BUNDLE_ID}" VINDORAX_GROUP_ID="${GROUP_ID}")

# -Wconversion for the targets (and tests) of one folder: the layers below the windows, where
# every narrowing is written out where it happens. The window layers and the library leave it off,
# where Qt's qreal/int and pixel arithmetic would need a cast on most lines.
macro(vindorax_warn_conversions)
  add_compile_options(-Wconversion)
endmacro()

if(VINDORAX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# vindorax_add_test(<module> SOURCES ... LIBS ... [QT | WIDGETS])
# One GoogleTest binary per module, labelled with the module's folder name. QT selects the
# shared main that gives each run a private HOME, XDG and temporary folders and a
# QCoreApplication; WIDGETS the same with a QApplication; the others get a private temporary
# folder. The optional corpus is found through VINDORAX_CORPUS_DIR (testsupport/Corpus.h).
function(vindorax_add_test module)
  cmake_parse_arguments(ARG "QT;WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  set(target ${module}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vindorax_defaults ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(ARG_WIDGETS)
    target_link_libraries(${target} PRIVATE vindorax_widget_test_main)
  elseif(ARG_QT)
    target_link_libraries(${target} PRIVATE vindorax_test_main)
  else()
    target_link_libraries(${target} PRIVATE vindorax_test_plain_main)
  endif()
  add_test(NAME ${module} COMMAND ${target})
  set_tests_properties(${module} PROPERTIES LABELS ${module} TIMEOUT 900
    ENVIRONMENT "VINDORAX_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()
