# Particles and effects: the client's, and the server's, which has none.
korvex_sources(CLIENT particlecore.cpp particlemotion.cpp varenderer.cpp listrenderer.cpp textmeter.cpp lightning.cpp
    fireball.cpp fireballshape.cpp lensflare.cpp particlespawn.cpp particleemitters.cpp particleedit.cpp particlerender.cpp
    particledepthfx.cpp)
korvex_sources(SERVER particlenone.cpp)
# What other folders may include of this one.
korvex_interface(particlesystem.h)
