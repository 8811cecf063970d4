korvex_sources(SERVER server_system.cpp)
# Logic entities, the message system and the messages.
korvex_sources(VARIANT logic_system.cpp logic_entity.cpp message_system.cpp messages_send.cpp netseamstub.cpp)
korvex_sources(CLIENT logic_system_client.cpp logic_entity_sound.cpp messages_receive.cpp hud_queue.cpp)
korvex_sources(SERVER server_logicstub.cpp)
# Neutral stand-ins for what the handlers drive in parts not built yet.
korvex_sources(CLIENT sessionstub.cpp scenariostub.cpp particlestub.cpp)
korvex_sources(VARIANT entitytypestub.cpp)
