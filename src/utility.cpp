// Small helpers for game code written against the engine's native interface.
