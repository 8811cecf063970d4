korvex_sources(SERVER server_system.cpp)
korvex_sources(SERVER server_vbuffers.cpp)
# Logic entities, the message system and the messages.
korvex_sources(COMMON logic_table.cpp)
korvex_sources(VARIANT logic_system.cpp logic_entity.cpp message_system.cpp messages_send.cpp clientnumber.cpp)
korvex_sources(VARIANT messages_toclients.cpp messages_both.cpp)
# The editing system's calls for scripts.
korvex_sources(VARIANT editing_system.cpp)
korvex_sources(CLIENT logic_system_client.cpp logic_entity_sound.cpp messages_receive.cpp hud_queue.cpp hud_draw.cpp hud_minimap.cpp)
# Position records, and the client session (the server program's form of it
# has no session).
korvex_sources(VARIANT network_system.cpp network_system_client.cpp)
korvex_sources(VARIANT client_state.cpp)
korvex_sources(CLIENT client_system.cpp)
korvex_sources(SERVER server_session.cpp)
# The server program's own forms: its request handlers, recipient filters
# and player entities.
korvex_sources(SERVER server_handlers.cpp server_sends.cpp server_entities.cpp)
# Physics pacing, and what the mouse points at with the camera control.
korvex_sources(VARIANT pacing.cpp)
korvex_sources(CLIENT targeting.cpp camera_control.cpp)
# What other folders may include of this one.
korvex_interface(camera_control.h client_system.h clientnumber.h editing_system.h logic_system.h
    message_system.h messages.h network_system.h targeting.h)
