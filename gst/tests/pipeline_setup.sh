# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the element's pipeline tests: `pipeline_setup NAME PLUGIN_DIR TOOL...` ends the
# test when a tool is missing (skipped, 77, on a developer's machine; failed under CI),
# and makes a scratch folder ($scratch, removed on exit) holding GStreamer's plugin
# registry, with the plugin found in PLUGIN_DIR.
pipeline_setup() {
  local name="$1" plugin_dir="$2" tool
  shift 2
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$name: $tool is missing (scripts/setup.sh installs it)" >&2
      [[ -n "${CI:-}" ]] && exit 1
      exit 77
    fi
  done
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/vp-$name.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
  export GST_REGISTRY="$scratch/registry.bin" GST_PLUGIN_PATH="$plugin_dir"
}
