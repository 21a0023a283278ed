# Every external dependency is found here, once, and exposed as a target.
# All of them come from Debian packages (see scripts/install-deps).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(ZANTH_ONIG REQUIRED IMPORTED_TARGET oniguruma)
add_library(zanth::onig ALIAS PkgConfig::ZANTH_ONIG)

pkg_check_modules(ZANTH_UUID REQUIRED IMPORTED_TARGET uuid)
add_library(zanth::uuid ALIAS PkgConfig::ZANTH_UUID)

# libinjection has no package of its own: Debian builds it into
# libmodsecurity.so.3 (exported, but without a dev symlink or headers).
# The few functions we call are declared in our own sources.
find_library(ZANTH_INJECTION_LIBRARY NAMES libmodsecurity.so.3 modsecurity REQUIRED)
add_library(zanth::injection UNKNOWN IMPORTED)
set_target_properties(zanth::injection PROPERTIES IMPORTED_LOCATION ${ZANTH_INJECTION_LIBRARY})

# Standalone asio, header only.
find_path(ZANTH_ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zanth::asio INTERFACE IMPORTED)
target_include_directories(zanth::asio INTERFACE ${ZANTH_ASIO_INCLUDE_DIR})
target_compile_definitions(zanth::asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(zanth::asio INTERFACE Threads::Threads)

find_package(nlohmann_json 3.11 REQUIRED)       # nlohmann_json::nlohmann_json
find_package(CURL REQUIRED)                      # CURL::libcurl
find_package(pegtl REQUIRED)                     # taocpp::pegtl
find_package(LibArchive REQUIRED)                # LibArchive::LibArchive
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL) # OpenSSL::Crypto OpenSSL::SSL (test service)
find_package(ICU REQUIRED COMPONENTS uc i18n)    # ICU::uc ICU::i18n

# The library needs only jni.h (JNI::JNI); libjvm (JNI::JVM) is for hosts
# that start a JVM themselves. Prefer the JDK that install-deps provides.
if(NOT DEFINED JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME}
   AND EXISTS /usr/lib/jvm/java-17-openjdk-amd64/include/jni.h)
  set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64)
endif()
find_package(JNI REQUIRED OPTIONAL_COMPONENTS JVM)

if(ZANTH_BUILD_TESTS)
  find_package(GTest REQUIRED)                   # GTest::gtest GTest::gmock_main
  include(GoogleTest)
endif()
if(ZANTH_BUILD_BENCH)
  find_package(benchmark REQUIRED)               # benchmark::benchmark(_main)
endif()
