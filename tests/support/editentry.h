// A player of an in-process window test who takes edit mode as a user does:
// logged in to a server program of the test's own, which gives a player of
// this machine its rights, and in and out of edit mode through the call the
// E key runs. The server's map replaces the world and the texture slots on
// login, so a test logs in before it builds what it draws; the login also
// takes the main menu down. Once the player has left, the home directory
// and the main menu the test had are its own again.
#ifndef KORVEX_TEST_EDITENTRY_H
#define KORVEX_TEST_EDITENTRY_H

#include <gtest/gtest.h>
#include <string>

#include "playerlogin.h"
#include "editor.h"
#include "stream.h"
#include "ui.h"

namespace editentry
{
    struct player
    {
        std::string home = homedir;
        int menu = gui::mainmenu;
        playerlogin::session user;

        ~player() { leave(); }

        bool login() { return user.login(); }

        void leave()
        {
            user.logout();
            copystring(homedir, home.c_str());
            gui::mainmenu = menu;
        }

        // Edit mode on or off through the E key's call; true when it is so.
        bool edit(bool on)
        {
            if(editmode != on) user.edittoggle();
            return editmode == on;
        }
    };

    // A fixture whose player logs in before the fixture's own set-up makes
    // the world, and leaves after its tear-down.
    template<class Fixture> struct loggedin : Fixture
    {
        player user;

        void SetUp() override
        {
            bool in = user.login();
            Fixture::SetUp();
            ASSERT_TRUE(in);
        }

        void TearDown() override
        {
            Fixture::TearDown();
            user.leave();
        }
    };
}

#endif
