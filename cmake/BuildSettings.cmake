# The layout below a prefix, the same in the build tree and once installed, so
# that programs find each other relative to their own folder.
set(TIRO_PRIVATE_LIBDIR lib/tiro)
set(TIRO_LIBEXECDIR libexec/tiro)
# The desktop entry, icon and AppStream id, also the window's desktop-file name.
set(TIRO_APP_ID net.tiroapp.Tiro)

# Build-time settings of the client. Every outside address here is only a
# default: a TIRO_CONFIG file overrides it at run time, and the development
# profile points them all at loopback services.

# Development builds honour the TIRO_CONFIG override (and its extra CA) and log
# at debug level; packages switch this off.
option(TIRO_DEVELOPMENT_BUILD "Honour TIRO_CONFIG and its extra CA file; debug logging" ON)
if(TIRO_DEVELOPMENT_BUILD)
  set(TIRO_DEVELOPMENT_BUILD_CPP true)
else()
  set(TIRO_DEVELOPMENT_BUILD_CPP false)
endif()

set(TIRO_STORE_KEY "d62582927fceb753ca7047ede335d762" CACHE STRING "Stored-value cipher key (32 lower-case hex characters)")
set(TIRO_CACHE_KEY "434eee54e7d1d6b491993d99a62af0c3" CACHE STRING "Transport cache cipher key (32 lower-case hex characters)")
set(TIRO_SALT_TEXT "tiro-api-signature-salt" CACHE STRING "Source text of the API signature salt")

set(TIRO_API_BASES "https://api1.tiro.invalid;https://api2.tiro.invalid;https://api3.tiro.invalid"
    CACHE STRING "Built-in API base addresses")
set(TIRO_SECURE_URIS "" CACHE STRING "Built-in secure addresses (http://front-host/sha1-hex); empty keeps the built-in three")
set(TIRO_DOH_PROVIDERS "https://doh1.tiro.invalid/resolve;https://doh2.tiro.invalid/resolve"
    CACHE STRING "DNS-over-HTTPS providers")
set(TIRO_DOH_BACKUP_PROVIDERS "https://doh3.tiro.invalid/resolve"
    CACHE STRING "Backup DNS-over-HTTPS providers")
set(TIRO_NET_TEST_URLS "http://portal.tiro.invalid;http://download.tiro.invalid/file.bin;http://speed.tiro.invalid/__down?bytes=20971520"
    CACHE STRING "Built-in network-test addresses: ping host, domestic download, overseas speed test")
# The development key's secret half signs only the devserver's test installers;
# release builds set the public key of the real release key.
set(TIRO_RELEASE_PUBLIC_KEY "b86271a7a692fdb5e88a3a09d9d3b2cc5cf6992ceeb3cf981dfd328925fcc631"
    CACHE STRING "Ed25519 public key that signs installers (64 lower-case hex characters)")

foreach(key TIRO_STORE_KEY TIRO_CACHE_KEY)
  if(NOT "${${key}}" MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "${key} must be lower-case hexadecimal")
  endif()
  string(LENGTH "${${key}}" len)
  if(NOT len EQUAL 32)
    message(FATAL_ERROR "${key} must have 32 characters")
  endif()
endforeach()
if(NOT TIRO_RELEASE_PUBLIC_KEY MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "TIRO_RELEASE_PUBLIC_KEY must be lower-case hexadecimal")
endif()
string(LENGTH "${TIRO_RELEASE_PUBLIC_KEY}" len)
if(NOT len EQUAL 64)
  message(FATAL_ERROR "TIRO_RELEASE_PUBLIC_KEY must have 64 characters")
endif()
if(TIRO_STORE_KEY STREQUAL TIRO_CACHE_KEY)
  message(FATAL_ERROR "TIRO_STORE_KEY and TIRO_CACHE_KEY must differ")
endif()

# Lists become C++ initialiser lists of string literals.
function(tiro_cpp_list out)
  set(items "")
  foreach(item IN LISTS ARGN)
    string(APPEND items "\"${item}\", ")
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()
tiro_cpp_list(TIRO_API_BASES_CPP ${TIRO_API_BASES})
tiro_cpp_list(TIRO_SECURE_URIS_CPP ${TIRO_SECURE_URIS})
list(LENGTH TIRO_SECURE_URIS TIRO_SECURE_URIS_COUNT)
tiro_cpp_list(TIRO_DOH_PROVIDERS_CPP ${TIRO_DOH_PROVIDERS})
tiro_cpp_list(TIRO_DOH_BACKUP_PROVIDERS_CPP ${TIRO_DOH_BACKUP_PROVIDERS})
tiro_cpp_list(TIRO_NET_TEST_URLS_CPP ${TIRO_NET_TEST_URLS})

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildConfig.h.in ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
