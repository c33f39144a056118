# Writes the service worker with the site's version: a digest of every file it caches, so
# that each build that changes one is a new worker. Run as:
#   cmake -DSITE_DIR=<site> -DTEMPLATE=<sw.js> -DFILES=<names;...> -P site-version.cmake
set(digests "")
foreach(name IN LISTS FILES)
  file(SHA256 "${SITE_DIR}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 MENDRIX_SITE_VERSION)
list(TRANSFORM FILES PREPEND "\"")
list(TRANSFORM FILES APPEND "\"")
list(JOIN FILES ", " MENDRIX_SITE_FILES)
configure_file("${TEMPLATE}" "${SITE_DIR}/sw.js" @ONLY)
