# Sourced by scripts/test-env and scripts/screenshot: a private PulseAudio
# server with four test devices, never the developer's own server.
#   vesk_start_sound_server <work-dir>   starts it, exports PULSE_SERVER and
#                                        sets VESK_SOUND_SERVER_PID
#   vesk_stop_sound_server               kills it by pid
# Devices: null sinks "vesk_speaker" (Test Speaker, 48 kHz) and
# "vesk_speaker_b" (Test Speaker B, 44.1 kHz); their monitors remapped as
# the sources "vesk_mic" and "vesk_mic_b" (Test Microphone, Test
# Microphone B); Test Speaker and Test Microphone are the defaults.
# Without pulseaudio installed nothing starts (audio tests then fail under
# test-env, since they require the server there).

VESK_SOUND_SERVER_PID=""

vesk_start_sound_server() {
  local work="$1"
  command -v pulseaudio >/dev/null 2>&1 || return 0
  local dir="$work/pulse"
  mkdir -p "$dir/home" "$dir/runtime" "$dir/state"
  chmod 700 "$dir/runtime"
  local socket="$dir/native"
  cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-null-sink sink_name=vesk_speaker rate=48000 channels=2 sink_properties=device.description="Test\ Speaker"
load-module module-null-sink sink_name=vesk_speaker_b rate=44100 channels=2 sink_properties=device.description="Test\ Speaker\ B"
load-module module-remap-source source_name=vesk_mic master=vesk_speaker.monitor source_properties=device.description="Test\ Microphone"
load-module module-remap-source source_name=vesk_mic_b master=vesk_speaker_b.monitor source_properties=device.description="Test\ Microphone\ B"
set-default-sink vesk_speaker
set-default-source vesk_mic
PA
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_STATE_HOME="$dir/state" \
    XDG_CONFIG_HOME="$dir/home/.config" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --use-pid-file=no -n -F "$dir/server.pa" \
    >"$dir/server.log" 2>&1 &
  VESK_SOUND_SERVER_PID=$!
  export PULSE_SERVER="unix:$socket"
  # No client may fall back to a server of the user's session.
  export PULSE_COOKIE="$dir/cookie"
  for _ in $(seq 1 100); do
    if pactl list short sources 2>/dev/null | grep -q "vesk_mic_b"; then
      return 0
    fi
    sleep 0.1
  done
  echo "sound-server: the private PulseAudio server did not come up (see $dir/server.log)" >&2
  return 0
}

vesk_stop_sound_server() {
  if [ -n "$VESK_SOUND_SERVER_PID" ]; then
    kill "$VESK_SOUND_SERVER_PID" 2>/dev/null || true
    wait "$VESK_SOUND_SERVER_PID" 2>/dev/null || true
    VESK_SOUND_SERVER_PID=""
  fi
}
