-- Run by lv2_hosts.sh ardour through ardour7-lua (Ardour's headless Lua
-- session tool) on the "None (Dummy)" backend, twice: QUORIN_ARDOUR_STEP
-- "create" makes a session in QUORIN_SESSION_DIR with QUORIN on a track and
-- saves it with some values set; "reopen" opens it in a new Ardour. It prints
-- what Ardour shows, one fact a line, for the script to compare:
--   loaded NAME               the plug-in Ardour made
--   TAG control N VALUE       the n-th control as Ardour's generic controls hold it
--   preset LABEL              a preset in Ardour's list
--   done                      the step went through
local dir = assert (os.getenv ("QUORIN_SESSION_DIR"), "QUORIN_SESSION_DIR is not set")
local step = os.getenv ("QUORIN_ARDOUR_STEP")
local uri = "https://quorin.dev/plugins/quorin"

local function controls (plugin, tag)
  for n = 0, 6 do
    local ok = false
    print (string.format ("%s control %d %.6f", tag, n, ARDOUR.LuaAPI.get_processor_param (plugin, n, ok)))
  end
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if step == "create" then
  assert (create_session (dir, "quorin", 48000), "Ardour cannot create a session in " .. dir)
  local tracks = Session:new_audio_track (2, 2, nil, 1, "quorin", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  local plugin = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
  assert (not plugin:isnil (), "Ardour finds no plug-in " .. uri)
  tracks:front ():add_processor_by_index (plugin, 0, nil, true)
  print ("loaded " .. plugin:name ())

  controls (plugin, "default")
  for preset in plugin:to_insert ():plugin (0):get_info ():get_presets (false):iter () do
    print ("preset " .. preset.label)
  end

  -- MIX 30 %, SPEED -5, REPEATS 7, SYNC on.
  ARDOUR.LuaAPI.set_processor_param (plugin, 0, 30)
  ARDOUR.LuaAPI.set_processor_param (plugin, 2, -5)
  ARDOUR.LuaAPI.set_processor_param (plugin, 4, 7)
  ARDOUR.LuaAPI.set_processor_param (plugin, 5, 1)
  controls (plugin, "saved")
  Session:save_state ("", false, false, false, false, false)
  close_session ()
elseif step == "reopen" then
  assert (load_session (dir, "quorin"), "Ardour cannot reopen the session in " .. dir)
  local plugin = Session:route_by_name ("quorin"):nth_plugin (0)
  assert (not plugin:isnil (), "the reopened session has no plug-in on its track")
  print ("loaded " .. plugin:name ())
  controls (plugin, "reopened")
  close_session ()
else
  error ("QUORIN_ARDOUR_STEP is create or reopen")
end
print ("done")
