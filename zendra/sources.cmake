korvex_sources(SERVER server_system.cpp)
# Logic entities, the message system and the messages.
korvex_sources(VARIANT logic_system.cpp logic_entity.cpp message_system.cpp messages_send.cpp)
korvex_sources(CLIENT logic_system_client.cpp logic_entity_sound.cpp messages_receive.cpp hud_queue.cpp)
# Position records, the tap on outgoing packets, and the client session (the
# server program's form of it has no session).
korvex_sources(VARIANT network_system.cpp client_state.cpp)
korvex_sources(COMMON netseam.cpp)
korvex_sources(CLIENT network_system_client.cpp client_system.cpp)
korvex_sources(SERVER server_session.cpp)
# Neutral stand-ins for the server program's own forms, until it has them.
korvex_sources(SERVER serverstub.cpp)
