# Bitmap fonts and text; the user interface: the widget tree and its
# widgets, the text editors, the frame update and input, the script
# functions' constructors, the pending changes. The server has its own forms.
korvex_sources(CLIENT rendertext.cpp)
korvex_sources(CLIENT uiref.cpp uitree.cpp uilayout.cpp uicontrols.cpp textedit.cpp uidisplay.cpp uifield.cpp
    uivars.cpp uiqueue.cpp ui.cpp uibuild.cpp uichanges.cpp uihooks.cpp uimenuscreen.cpp)
korvex_sources(SERVER uiserver.cpp)
# What other folders may include of this one.
korvex_interface(rendertext.h textedit.h uibuild.h ui.h)
