# Embeds the front end's build output (dist/) into the executable as the asset table.
add_library(vintrel_assets INTERFACE)
add_dependencies(vintrel_assets frontend)
