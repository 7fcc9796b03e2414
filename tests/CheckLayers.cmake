cmake_minimum_required(VERSION 3.25)

# Holds the layers to their folders: what each folder's files include, and what each layer's
# library links, may only reach the layers below it. Fails, naming every offence, when a file or
# a library reaches upwards or sideways, when a source file lies outside its layer's folder, or
# when anything outside tests/ reaches into tests/.
#
# -DSRC=<source root> -DLINKS=<file written at configure time: each checked target's links,
#   folder and sources>; optional -DCANARY_INCLUDE=<file as if in the tree>:<included path> and
#   -DCANARY_LINK=<target>:<linked target> add one offence, to show that the check catches it.

# ---- Includes ------------------------------------------------------------------------------
# The layer of a file is its folder, from the bottom: framework/graphics/ and framework/, then
# records/, dsp/, plugin/ (the core), ui/ and bundle/; the tools beside a layer (bench/, tools/)
# sit above the bundle. Rules are "allowed prefixes"; a quoted include is judged only when it
# names a path in the tree or in the VST3 SDK.
set(sdk "pluginterfaces/;public.sdk/;base/source/;base/thread/")
# The framework's headers a layer without the plug-in format may use.
set(formatFree "framework/IParam.h;framework/IEditorDelegate.h;framework/IByteChunk.h")

function(layer_of file out)
  if(file MATCHES "^(dsp|bundle)/(bench|tools)/")
    set(layer tools)
  elseif(file MATCHES "^(ui/[^/]+)/")
    set(layer "${CMAKE_MATCH_1}")
  elseif(file MATCHES "^framework/graphics/")
    set(layer graphics)
  elseif(file MATCHES "^(framework|records|dsp|plugin|ui|bundle|resources)/")
    set(layer "${CMAKE_MATCH_1}")
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The build's own switches, which every layer may read.
set(build "cmake/TargetClones.h")
# Prefixes each layer may include ("" for none beyond its own folder).
set(allow_graphics "framework/graphics/;${build}")
set(allow_framework "framework/;${sdk};${build}")
set(allow_records "records/;${build}")
set(allow_dsp "dsp/;records/;${build}")
set(allow_resources "resources/;${build}")
set(allow_plugin "plugin/;records/;${formatFree};${build}")
# The editor's rooms (ui/graph/, ui/panel/, …) each see their own folder, the shared pieces
# directly in ui/ ("ui/*": no deeper) and the layers below; never another room. The shared pieces
# see no room: only the editor's assembly puts the rooms together.
set(allow_ui "ui/*;framework/graphics/;${formatFree};plugin/;records/;dsp/;resources/;${build}")
set(uiAssembly "ui/Editor.cpp")
set(allow_bundle "bundle/;ui/;plugin/;records/;dsp/;framework/;resources/;${sdk};${build}")
set(allow_tools "bundle/;ui/;plugin/;records/;dsp/;framework/;resources/;${build}")

# The graphics back ends: only the graphics layer itself and the tools name one; everyone else
# makes graphics through IGraphics and MakeGraphics.
set(backEnds "framework/graphics/IGraphicsLinux.h;framework/graphics/IGraphicsOffscreen.h;framework/graphics/NanoVGGL.h")

set(offences)

function(check_include file included)
  layer_of("${file}" layer)
  if(layer STREQUAL "")
    return()
  endif()
  set(inTree FALSE)
  if(EXISTS "${SRC}/${included}" OR included MATCHES "^(tests|records|dsp|ui|plugin|bundle|framework|resources)/")
    set(inTree TRUE)
  endif()
  set(isSdk FALSE)
  foreach(p IN LISTS sdk)
    string(FIND "${included}" "${p}" at)
    if(at EQUAL 0)
      set(isSdk TRUE)
    endif()
  endforeach()
  if(NOT inTree AND NOT isSdk)
    return()
  endif()
  if(included IN_LIST backEnds AND NOT layer MATCHES "^(graphics|tools)$")
    set(offences ${offences} "${file} (${layer}) includes the back end ${included}" PARENT_SCOPE)
    return()
  endif()
  if(layer MATCHES "^ui/")
    set(allowed "${layer}/;${allow_ui}")
  elseif(file IN_LIST uiAssembly)
    set(allowed "ui/;${allow_ui}")
  else()
    set(allowed "${allow_${layer}}")
  endif()
  foreach(p IN LISTS allowed)
    if(p STREQUAL included)
      return()
    endif()
    if(p MATCHES "/\\*$")
      string(REGEX REPLACE "\\*$" "" folder "${p}")
      string(FIND "${included}" "${folder}" at)
      string(LENGTH "${folder}" length)
      string(SUBSTRING "${included}" ${length} -1 rest)
      if(at EQUAL 0 AND NOT rest MATCHES "/")
        return()
      endif()
    elseif(p MATCHES "/$")
      string(FIND "${included}" "${p}" at)
      if(at EQUAL 0)
        return()
      endif()
    endif()
  endforeach()
  set(offences ${offences} "${file} (${layer}) includes ${included}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SRC}"
  "${SRC}/framework/*.h" "${SRC}/framework/*.cpp"
  "${SRC}/records/*.h" "${SRC}/records/*.cpp"
  "${SRC}/dsp/*.h" "${SRC}/dsp/*.cpp"
  "${SRC}/plugin/*.h" "${SRC}/plugin/*.cpp"
  "${SRC}/ui/*.h" "${SRC}/ui/*.cpp"
  "${SRC}/bundle/*.h" "${SRC}/bundle/*.cpp"
  "${SRC}/resources/*.h" "${SRC}/resources/*.cpp")
list(LENGTH files fileCount)
if(fileCount LESS 50)
  message(FATAL_ERROR "only ${fileCount} source files under ${SRC}: wrong source root?")
endif()
foreach(file IN LISTS files)
  file(STRINGS "${SRC}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    check_include("${file}" "${included}")
  endforeach()
endforeach()
if(CANARY_INCLUDE)
  string(REPLACE ":" ";" canary "${CANARY_INCLUDE}")
  list(GET canary 0 file)
  list(GET canary 1 included)
  check_include("${file}" "${included}")
endif()

# ---- Links ---------------------------------------------------------------------------------
# LINKS sets, for every checked target T: T_LINKS (what it links directly), T_DIR (its folder,
# relative to the source root) and T_SOURCES (those in the source tree, relative to its root;
# NanoVG's and generated files left out); and LAYER_TARGETS and TOOL_TARGETS.
include("${LINKS}")

# The project's own targets each layer library may link, and the folder it must live in.
set(layerDir_orvane_graphics "framework/graphics")
set(layerLinks_orvane_graphics "")
set(layerDir_orvane_framework "framework")
set(layerLinks_orvane_framework "orvane_graphics;orvane_vst3sdk")
set(layerDir_orvane_dsp "dsp")
set(layerLinks_orvane_dsp "orvane_records")
set(layerDir_orvane_records "records")
set(layerLinks_orvane_records "")
set(layerDir_orvane_resources "resources")
set(layerLinks_orvane_resources "")
set(layerDir_orvane_params "plugin")
set(layerLinks_orvane_params "orvane_records;orvane_framework")
set(layerDir_orvane_ui "ui")
set(layerLinks_orvane_ui "orvane_graphics;orvane_params;orvane_dsp;orvane_resources")
set(layerDir_orvane_plugin "bundle")
set(layerLinks_orvane_plugin "orvane_framework;orvane_params;orvane_dsp;orvane_ui")
set(layerDir_orvane_vst3 "bundle")
set(layerLinks_orvane_vst3 "orvane_plugin")
set(testTargets "orvane_testhost;orvane_vst3hosting;GTest::gtest;GTest::gtest_main;GTest::gmock")

if(CANARY_LINK)
  string(REPLACE ":" ";" canary "${CANARY_LINK}")
  list(GET canary 0 target)
  list(GET canary 1 linked)
  list(APPEND ${target}_LINKS "${linked}")
endif()

foreach(target IN LISTS LAYER_TARGETS)
  if(NOT DEFINED layerDir_${target})
    list(APPEND offences "${target} is a layer library the check has no rule for")
    continue()
  endif()
  if(NOT "${${target}_DIR}" STREQUAL "${layerDir_${target}}")
    list(APPEND offences "${target} is defined in ${${target}_DIR}, not ${layerDir_${target}}")
  endif()
  foreach(source IN LISTS ${target}_SOURCES)
    string(FIND "${source}" "${layerDir_${target}}/" at)
    if(NOT at EQUAL 0 OR (target STREQUAL "orvane_framework" AND source MATCHES "^framework/graphics/"))
      list(APPEND offences "${target} builds ${source}, outside ${layerDir_${target}}/")
    endif()
  endforeach()
  foreach(linked IN LISTS ${target}_LINKS)
    if(linked MATCHES "^orvane_" AND NOT linked IN_LIST layerLinks_${target})
      list(APPEND offences "${target} links ${linked}")
    endif()
    if(linked IN_LIST testTargets)
      list(APPEND offences "${target} links the test target ${linked}")
    endif()
  endforeach()
endforeach()
foreach(target IN LISTS TOOL_TARGETS)
  foreach(linked IN LISTS ${target}_LINKS)
    if(linked IN_LIST testTargets)
      list(APPEND offences "${target} (a tool) links the test target ${linked}")
    endif()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "layer offences:\n  ${text}")
endif()
list(LENGTH LAYER_TARGETS layerCount)
message(STATUS "layers: ${fileCount} files, ${layerCount} libraries, all downwards")
