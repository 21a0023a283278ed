# Sources compiled on their own even in a unity build (ZANTH_UNITY_BUILD): each names something
# in an anonymous namespace (a log target kTarget, a helper `failed`, a test constant) that
# another source of its target names too, and would clash with it in a shared batch; or, marked
# "speed", it runs on every request and compiles to faster code alone.
# Paths are relative to the project root; a file listed here that no target has is ignored.
# A target whose sources mostly clash is better left out whole: ZANTH_UNITY_OPT_OUT_TARGETS.
set(ZANTH_UNITY_OPT_OUT_SOURCES
  src/agent/async/event_loop_task_context.cpp   # kTarget
  src/agent/async/task_runner.cpp               # kTarget
  src/agent/client/agent_mgmt.cpp               # kTarget
  src/config/model/internal/agent_config.cpp    # kTarget
  src/exports/internal/appfirewall.cpp          # failed
  src/exports/internal/lifecycle.cpp            # kTarget, failed
  src/exports/internal/logging.cpp              # failed
  src/exports/internal/patches.cpp              # failed
  src/features/file_access/rule_trie.cpp        # lower_bound_by_name
  src/cmdparsers/sh/cmd_parser.cpp              # speed: its rules take about 10% fewer instructions
  src/cmdparsers/sh/compound_forms.cpp          # apart, so that the shell-text reader beside it stays inlined
  src/cmdparsers/sh/forms_reader.cpp            # the same reader's other parts, apart as it is
  src/cmdparsers/sh/forms_chunks.cpp
  src/cmdparsers/sh/here_documents.cpp
  src/json/text_reader.cpp                      # speed: reads every document; alone, its small steps stay inlined
  tests/features/file_access/path_discovery_test.cpp   # Read, Write
  tests/features/file_access/windows_paths_test.cpp    # Read, Write
  tests/features/file_access/deep_paths_test.cpp       # Read, Write
)
set(ZANTH_UNITY_OPT_OUT_TARGETS
  test_exports_features   # kHashedSession in most of its sources
)

if(ZANTH_UNITY_BUILD)
  # Source properties belong to a directory: set them in every directory that may list the file.
  set(_zanth_dirs ${PROJECT_SOURCE_DIR})
  set(_zanth_all_dirs "")
  while(_zanth_dirs)
    list(POP_FRONT _zanth_dirs _zanth_dir)
    list(APPEND _zanth_all_dirs ${_zanth_dir})
    get_property(_zanth_sub DIRECTORY ${_zanth_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _zanth_dirs ${_zanth_sub})
  endwhile()
  list(TRANSFORM ZANTH_UNITY_OPT_OUT_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  set_source_files_properties(${ZANTH_UNITY_OPT_OUT_SOURCES} DIRECTORY ${_zanth_all_dirs}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  foreach(_zanth_target IN LISTS ZANTH_UNITY_OPT_OUT_TARGETS)
    if(TARGET ${_zanth_target})
      set_target_properties(${_zanth_target} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endif()
