# The site's scripts minified by terser (Debian's, on node, which finds terser's modules
# through NODE_PATH); their sources stay as they are written.
find_program(MENDRIX_TERSER terser REQUIRED)
set(MENDRIX_TERSER_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${MENDRIX_TERSER})

# A page script: its own top-level names (mendrixPage) are what the other scripts see, so
# they are kept.
function(mendrix_minify_page_script input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${MENDRIX_TERSER_COMMAND} ${input} --compress passes=2 --mangle -o ${output}
    DEPENDS ${input}
    COMMENT "Minifying ${input}"
    VERBATIM)
endfunction()

# Emscripten's script of `target`, in place after each link: all its names are its own
# but Module, which the page sets.
function(mendrix_minify_js target file)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${MENDRIX_TERSER_COMMAND} ${file} --toplevel --compress passes=2 --mangle reserved=[Module] -o ${file}
    COMMENT "Minifying ${file}"
    VERBATIM)
endfunction()
