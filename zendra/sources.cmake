korvex_sources(SERVER server_system.cpp)
# Logic entities, the message system and the messages.
korvex_sources(VARIANT logic_system.cpp logic_entity.cpp message_system.cpp messages_send.cpp netseam.cpp)
korvex_sources(CLIENT messages_toclients.cpp)
korvex_sources(CLIENT logic_system_client.cpp logic_entity_sound.cpp messages_receive.cpp hud_queue.cpp)
# Stand-ins for the parts not built yet (cmake/seams.cmake chooses): the
# network hosts' sends, the client session, scenario and map management, and
# the server program's own forms.
korvex_seam_sources(netsend STANDIN VARIANT netseamstub.cpp)
korvex_seam_sources(session STANDIN VARIANT sessionstub.cpp)
korvex_seam_sources(scenario STANDIN COMMON scenariostub.cpp)
korvex_seam_sources(serverforms STANDIN SERVER serverstub.cpp messages_toclients.cpp)
