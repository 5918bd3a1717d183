# Writes the site's service worker (SITE/sw.js) from TEMPLATE: the list of
# every other file of the site, and a version made of their contents.
#   cmake -DSITE=... -DTEMPLATE=... -P make_sw.cmake
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(digest "")
set(FILES "'./'")
foreach(file ${files})
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND digest "${file} ${hash}\n")
  string(APPEND FILES ",\n  '${file}'")
endforeach()
string(SHA256 VERSION "${digest}")
string(SUBSTRING ${VERSION} 0 16 VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
