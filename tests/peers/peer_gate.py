"""The gate a test holds a simulated host's answers at: a file holding how
many requests the host may answer so far."""


def gate_opened_for(path):
    """How many requests the gate's file lets the host answer (none while
    it is missing or being written)."""
    try:
        with open(path) as f:
            return int(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0
