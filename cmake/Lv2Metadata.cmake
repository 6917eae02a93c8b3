# Mends the Turtle that JUCE's LV2 helper writes into the bundle, so hosts
# list and describe the plug-in properly:
#  - dsp.ttl gives the plug-in's class as lv2:DelayPlugin; the generator only
#    knows lv2:Plugin and lv2:InstrumentPlugin. manifest.ttl keeps lv2:Plugin,
#    which is what hosts look for when they scan bundles.
#  - A property whose value is the empty IRI <> is left out: a Turtle reader
#    resolves <> to the file's own path, so hosts showed dsp.ttl as the
#    author's e-mail. The build gives the homepage; there is no e-mail.
#  - manifest.ttl lists no preset without a name. The generator lists one
#    preset per processor program; QUORIN's one program holds no settings and
#    has no name, so it showed as a blank line that did nothing.
# Any of these that cannot be done stops the build, naming the file: a new
# generator that writes other Turtle must not pass unmended.
#
#   cmake -DBUNDLE=path/to/QUORIN.lv2 -P Lv2Metadata.cmake
# Running it again on a mended bundle changes nothing.

if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
  message(FATAL_ERROR "Lv2Metadata: BUNDLE must name the LV2 bundle folder (got '${BUNDLE}')")
endif()

set(dsp_file "${BUNDLE}/dsp.ttl")
set(manifest_file "${BUNDLE}/manifest.ttl")
foreach(file IN ITEMS "${dsp_file}" "${manifest_file}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "Lv2Metadata: ${file} is missing; JUCE's LV2 helper did not write the bundle")
  endif()
endforeach()

set(plugin_class "lv2:DelayPlugin")

file(READ "${dsp_file}" dsp)
string(REPLACE "\ta lv2:Plugin ;\n" "\ta ${plugin_class} ;\n" dsp "${dsp}")
if(NOT dsp MATCHES "\ta ${plugin_class} ;\n")
  message(FATAL_ERROR "Lv2Metadata: ${dsp_file} names the plug-in's class in a way this step does not know")
endif()
string(REGEX REPLACE "\t+[A-Za-z]+:[A-Za-z]+ <> ;\n" "" dsp "${dsp}")
if(dsp MATCHES "<>")
  message(FATAL_ERROR "Lv2Metadata: ${dsp_file} still holds an empty IRI <> after mending")
endif()
file(WRITE "${dsp_file}" "${dsp}")

file(READ "${manifest_file}" manifest)
string(REGEX REPLACE
  "<[^>\n]*>\n\ta pset:Preset ;\n\tlv2:appliesTo <[^>\n]*> ;\n\trdfs:label \"\" ;\n\tstate:state [^\n]*\n\n?"
  "" manifest "${manifest}")
if(manifest MATCHES "rdfs:label \"\"")
  message(FATAL_ERROR "Lv2Metadata: ${manifest_file} still lists a preset without a name after mending")
endif()
file(WRITE "${manifest_file}" "${manifest}")
