korvex_sources(SERVER server_system.cpp server_vbuffers.cpp)
# Logic entities, the message system and the messages.
korvex_sources(VARIANT logic_system.cpp logic_entity.cpp message_system.cpp messages_send.cpp)
korvex_sources(CLIENT logic_system_client.cpp logic_entity_sound.cpp messages_receive.cpp hud_queue.cpp)
# Neutral stand-ins for the parts not built yet: the network hosts, the
# client session, scenario and map management, and the server program's own
# forms.
korvex_sources(VARIANT netseamstub.cpp sessionstub.cpp)
korvex_sources(COMMON scenariostub.cpp)
korvex_sources(SERVER serverstub.cpp)
