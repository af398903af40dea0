# Sourced by scripts/test.sh and scripts/test-windows.sh: the one way a suite
# records its verdict, as a line "PASS NAME" or "FAIL NAME" in the file
# $SFX_VERDICTS (nothing is recorded when it is unset or empty).

# verdict NAME COMMAND...: runs COMMAND, records its verdict and returns its
# status.
verdict() {
  local name=$1
  shift
  if "$@"; then
    [ -z "${SFX_VERDICTS:-}" ] || echo "PASS $name" >>"$SFX_VERDICTS"
  else
    [ -z "${SFX_VERDICTS:-}" ] || echo "FAIL $name" >>"$SFX_VERDICTS"
    return 1
  fi
}
