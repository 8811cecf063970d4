-- Started with the client's -x option by scripts/run.sh: plays the demo map
-- on a local server of the client's own.
CAPI.map("demo")
