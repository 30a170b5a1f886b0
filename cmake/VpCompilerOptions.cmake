# SPDX-License-Identifier: MIT
# Warnings and sanitizers applied to every target of the project.
add_compile_options(-Wall -Wextra)
if(VP_WERROR)
  add_compile_options(-Werror)
endif()
if(VP_SANITIZE)
  string(REPLACE ";" "," _vp_sanitizers "${VP_SANITIZE}")
  add_compile_options(-fsanitize=${_vp_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_vp_sanitizers})
endif()
