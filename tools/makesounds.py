#!/usr/bin/python3
"""Makes the project's own sounds: the ones the engine plays by number (a
jump, a landing, going into and out of water, lava, a menu click, the
sound under water) and the chat line's, as short mono 16-bit WAV files
under data/sounds/korvex/. data/cfg/sounds.lua registers them.

Run from the repository root with Debian's python3 (standard library only):
    /usr/bin/python3 tools/makesounds.py
"""
import math
import random
import struct
import wave

RATE = 22050
FOLDER = "data/sounds/korvex/"


def envelope(t, length, attack=0.005):
    """Rises over the attack, then falls away to nothing at the end."""
    if t < attack:
        return t / attack
    return max(0.0, 1.0 - (t - attack) / (length - attack)) ** 2


def render(length, sample):
    """The samples of a sound of that many seconds, sample(t) in -1..1."""
    return [sample(i / RATE) for i in range(int(length * RATE))]


def lowpass(samples, amount):
    """A one-pole filter: the larger amount, the duller the sound."""
    out, last = [], 0.0
    for s in samples:
        last += (s - last) * amount
        out.append(last)
    return out


def write(name, samples, volume=0.6):
    peak = max(1e-9, max(abs(s) for s in samples))
    frames = b"".join(struct.pack("<h", int(32767 * volume * s / peak)) for s in samples)
    with wave.open(FOLDER + name + ".wav", "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames)


def sweep(length, start, end):
    """A tone gliding from start to end hertz."""
    def sample(t):
        f = start + (end - start) * t / length
        return math.sin(2 * math.pi * f * t) * envelope(t, length)
    return render(length, sample)


def noise(length, seed, amount):
    rnd = random.Random(seed)
    raw = render(length, lambda t: rnd.uniform(-1, 1) * envelope(t, length, 0.01))
    return lowpass(raw, amount)


def jump():
    return sweep(0.18, 220, 520)


def land():
    thud = sweep(0.12, 120, 50)
    dust = noise(0.12, 1, 0.08)
    return [a + 0.5 * b for a, b in zip(thud, dust)]


def splash(length, seed):
    return noise(length, seed, 0.25)


def burn():
    rnd = random.Random(5)
    hiss = noise(0.5, 4, 0.5)
    return [s * (1.5 if rnd.random() < 0.02 else 1.0) for s in hiss]


def menuclick():
    return sweep(0.03, 1800, 1200)


def underwater():
    """A low rumble that loops: whole periods of its tones."""
    length = 1.0
    return render(length, lambda t: 0.6 * math.sin(2 * math.pi * 55 * t) + 0.4 * math.sin(2 * math.pi * 82 * t))


def chat():
    """Two rising notes."""
    first, second = sweep(0.12, 660, 660), sweep(0.16, 880, 880)
    return first + second


def main():
    write("jump", jump())
    write("land", land())
    write("splash_in", splash(0.4, 2))
    write("splash_out", splash(0.25, 3), 0.4)
    write("burn", burn())
    write("menuclick", menuclick(), 0.4)
    write("underwater", underwater(), 0.3)
    write("chat", chat(), 0.5)


if __name__ == "__main__":
    main()
