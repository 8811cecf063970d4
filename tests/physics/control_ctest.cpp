// What only the client has: the pacing of its own player, the mouse
// target, the camera placement and its forces, and the camera family of
// CAPI under hostile arguments.
#include "phystest.h"
#include "capisweep.h"
#include "stdoutcapture.h"
#include "targeting.h"
#include "camera_control.h"
#include "renderer.h"
#include "editor.h"
#include "physics.h"
#include "game.h"
#include "gamehooks.h"
#include "logic_system.h"

namespace
{
    using namespace physicstest;

    // Puts a small box camera at (500, 500, 500) with worldpos 100 units along +y, so the view ray
    // runs along +y. The tests move or turn this camera and read the result from it or from the
    // globals.
    struct control : phystestbase
    {
        millis clock;
        dynent camera;

        void SetUp() override
        {
            phystestbase::SetUp();
            camera.o = vec(500, 500, 500);
            camera.type = ENT_CAMERA;
            camera.collidetype = COLLIDE_AABB;
            camera.radius = camera.xradius = camera.yradius = camera.eyeheight = camera.aboveeye = 2;
            camera1 = &camera;
            worldpos = vec(500, 600, 500);
            enthover = -1;
            editmode = false;
        }
        void TearDown() override
        {
            // Both globals can point at objects that end with the test: the camera is a member
            // here, and one test sets player to a local. They are cleared before the base fixture
            // tears down.
            camera1 = player = nullptr;
            editmode = false;
            phystestbase::TearDown();
        }
    };

    // Step counts round up: 23 ms at 5 ms a step gives 5 steps, and lastphysframe moves to 100 +
    // 25 = 125, slightly ahead of the clock at 123. The next frame then owes that much less.
    TEST_F(control, ownplayerstepsin5msandothersin10)
    {
        fpsent own, other;
        player = &own;
        own.lastphysframe = 100;
        lastmillis = 123;
        TargetingControl::calcPhysicsFrames(&own);
        EXPECT_EQ(own.physframetime, 5);
        EXPECT_EQ(own.physsteps, 5);
        EXPECT_EQ(own.lastphysframe, 125);
        // 290 steps would be 2.9 s: one runs and the backlog is dropped.
        other.lastphysframe = 100;
        lastmillis = 3000;
        std::string log = capturestdout([&] { TargetingControl::calcPhysicsFrames(&other); });
        EXPECT_NE(log.find("Trying to run over 2 seconds"), std::string::npos) << log;
        EXPECT_EQ(other.physsteps, 1);
        // The frame time jumps to the present instead of advancing by the one step to 110, so the
        // next call does not find the same backlog again.
        EXPECT_EQ(other.lastphysframe, 3000);
        // A new body gets no steps on its first call, only a starting time. Otherwise it would
        // have to catch up on the whole clock.
        fpsent fresh;
        TargetingControl::calcPhysicsFrames(&fresh);
        EXPECT_EQ(fresh.physsteps, 0);
        EXPECT_EQ(fresh.lastphysframe, 3000);
    }

    // Unforced, the query leaves no entity as the target and falls back to worldpos for the
    // position.
    TEST_F(control, outsideeditmodeonlyaforcedchecktargets)
    {
        TargetingControl::determineMouseTarget(false);
        EXPECT_EQ(TargetingControl::targetLogicEntity, nullptr);
        EXPECT_EQ(TargetingControl::targetPosition, worldpos);
        EXPECT_EQ(has_mouse_target, 0);
    }

    // Adds a client 50 units ahead of the camera. Its origin is 5 above the view ray, but the body
    // reaches down far enough for the ray to meet it.
    struct targets : control
    {
        fpsent *other = nullptr;

        void SetUp() override
        {
            control::SetUp();
            other = addclient(4, 41, vec(500, 550, 505));
        }
        void TearDown() override
        {
            dropclient(4);
            control::TearDown();
        }
    };

    TEST_F(targets, abodyontheviewrayisthetarget)
    {
        lastmillis = 5000;
        TargetingControl::determineMouseTarget(true);
        CLogicEntity *hit = LogicSystem::getLogicEntity(other);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(TargetingControl::targetLogicEntity, hit);
        EXPECT_EQ(has_mouse_target, 1);
        // At the body's distance from the camera along the view ray.
        float dist = vec(500, 500, 500).dist(other->o);
        // The distance includes the 5 units of height: sqrt(50 * 50 + 5 * 5) is about 50.25, so
        // the target's y is about 550.25 and not the body's own 550.
        EXPECT_NEAR(TargetingControl::targetPosition.y, 500 + dist, 1e-3f);
        // A second query in the same millisecond keeps what was found.
        TargetingControl::determineMouseTarget(true);
        EXPECT_EQ(TargetingControl::targetLogicEntity, hit);
        EXPECT_EQ(has_mouse_target, 1);
        EXPECT_EQ(eval("return CAPI.gettargetent().uid"), "41");
    }

    TEST_F(targets, abodyofftherayisnot)
    {
        // 60 units to the side at the same depth, well clear of a ray that keeps x at 500.
        other->o = vec(560, 550, 505);
        // A fresh time makes the query look again, since a result is kept within one millisecond.
        lastmillis = 6000;
        TargetingControl::determineMouseTarget(true);
        EXPECT_EQ(TargetingControl::targetLogicEntity, nullptr);
        EXPECT_EQ(TargetingControl::targetPosition, worldpos);
    }

    // Compares camdir with the direction worked out from the same yaw and pitch for pure forward
    // movement. No cursor position is set here, so the test relies on the cursor starting centred.
    TEST_F(control, centredcursorlooksalongtheview)
    {
        camera.yaw = 30;
        camera.pitch = 10;
        TargetingControl::setupOrientation();
        vec view;
        vecfromyawpitch(30, 10, 1, 0, view);
        EXPECT_NEAR(camdir.x, view.x, 1e-4f);
        EXPECT_NEAR(camdir.y, view.y, 1e-4f);
        EXPECT_NEAR(camdir.z, view.z, 1e-4f);
    }

    struct camerafixture : control
    {
        void SetUp() override
        {
            control::SetUp();
            // With smoothing at 0 a single positionCamera call reaches the final place, which the
            // exact positions below depend on. TearDown sets 0.2 again.
            var::get("smoothcamera")->set(0.0f, false, false);
            thirdperson = 0;
        }
        void TearDown() override
        {
            var::get("smoothcamera")->set(0.2f, false, false);
            thirdperson = 0;
            control::TearDown();
        }
    };

    TEST_F(camerafixture, placedbehindtheraisedviewpoint)
    {
        thirdperson = 1;
        CameraControl::positionCamera(&camera);
        // Up by cameraheight 10, back along -y by cam_dist 50.
        EXPECT_NEAR(camera.o.x, 500, 1e-3f);
        EXPECT_NEAR(camera.o.y, 450, 1e-3f);
        EXPECT_NEAR(camera.o.z, 510, 1e-3f);
    }

    TEST_F(camerafixture, wallsbehindbringitnearer)
    {
        thirdperson = 1;
        // The cube spans y 448 to 480, and x and z 480 to 512, so it encloses the spot at y 450
        // where the camera would otherwise go. The camera has to stop between the wall's face at
        // 480 and the viewpoint at 500.
        octatest::solidcell(480, 448, 480, 32);
        CameraControl::positionCamera(&camera);
        EXPECT_GT(camera.o.y, 480);
        EXPECT_LT(camera.o.y, 500);
    }

    // A forced camera lasts for one placement. Forcing switches thirdperson on at once, the first
    // placement uses the forced values, and the second, with nothing newly forced, puts
    // thirdperson back to 0.
    TEST_F(camerafixture, forcedcameraforoneplacement)
    {
        vec at(100, 200, 300);
        CameraControl::forceCamera(at, 45, 10, 5, 90);
        EXPECT_EQ(thirdperson, 1);
        EXPECT_EQ(CameraControl::forcedCameraFov, 90);
        CameraControl::positionCamera(&camera);
        EXPECT_EQ(camera.o, at);
        EXPECT_EQ(camera.yaw, 45);
        EXPECT_EQ(camera.pitch, 10);
        EXPECT_EQ(camera.roll, 5);
        EXPECT_EQ(thirdperson, 1);
        CameraControl::positionCamera(&camera);
        EXPECT_EQ(thirdperson, 0);
        // The forced field of view is reset by hand so that it does not carry over into later
        // tests.
        CameraControl::forcedCameraFov = -1;
    }

    // Forcing only the yaw leaves the position to the usual rule: although thirdperson was 0, the
    // camera is set cam_dist 50 behind the new view, at x 500 + 50 = 550.
    TEST_F(camerafixture, forcedyawaloneisstillplacedbehind)
    {
        camera.o = vec(500, 500, 500);
        CameraControl::forceYaw(90);
        CameraControl::positionCamera(&camera);
        EXPECT_EQ(camera.yaw, 90);
        // Yaw 90 faces -x: behind is +x.
        EXPECT_NEAR(camera.o.x, 550, 1e-3f);
    }

    TEST_F(camerafixture, distanceandcharacterview)
    {
        int saved = CameraControl::cam_dist;
        CameraControl::cam_dist = 200;
        eval("CAPI.caminc()");
        EXPECT_EQ(CameraControl::cam_dist, 210);
        eval("CAPI.camdec()");
        // Entering the character view sets the distance to 24 and leaving it brings back the 200
        // from before. One caminc and one camdec of 10 each have cancelled out by then.
        GuiControl::toggleCharacterViewing();
        EXPECT_EQ(CameraControl::cam_dist, 24);
        GuiControl::toggleCharacterViewing();
        EXPECT_EQ(CameraControl::cam_dist, 200);
        CameraControl::cam_dist = saved;
        bool look = GuiControl::isMouselooking();
        eval("CAPI.mouselook()");
        EXPECT_NE(GuiControl::isMouselooking(), look);
        // The second call undoes the first, so mouse looking is left as it was found.
        eval("CAPI.mouselook()");
        EXPECT_EQ(eval("local c = CAPI.getcam() return c.yaw"), "0");
    }

    TEST_F(camerafixture, camerafamilysurviveshostilearguments)
    {
        capisweep::sweep({ "forcecam", "forcepos", "forceyaw", "forcepitch", "forceroll", "forcefov", "resetcam", "getcam",
                           "caminc", "camdec", "mouselook", "characterview", "gettargetpos", "gettargetent", "iscolliding",
                           "raylos", "raypos", "rayfloor", "setgravity" });
        // A NaN or infinity stored by one of the swept calls would spread into the position or
        // angles here, so the camera is placed once before the checks.
        CameraControl::positionCamera(&camera);
        EXPECT_TRUE(std::isfinite(camera.o.x) && std::isfinite(camera.o.y) && std::isfinite(camera.o.z));
        EXPECT_TRUE(std::isfinite(camera.yaw) && std::isfinite(camera.pitch));
        CameraControl::forcedCameraFov = -1;
        // The call is a toggle, so it is made only while the view is on. It has to come before
        // cam_dist is set, because leaving the view restores the distance kept from before.
        if(GuiControl::isCharacterViewing()) GuiControl::toggleCharacterViewing();
        CameraControl::cam_dist = 50;
    }
}

namespace
{
    // Works on the game's own player1, which is created only if absent and outlives the test, so
    // its state is saved and put back. The followed client gets a yaw and pitch of its own so that
    // a copied view can be recognised.
    struct follow : physicstest::phystestbase
    {
        fpsent *other = nullptr;
        uchar savedstate = 0;

        void SetUp() override
        {
            phystestbase::SetUp();
            if(!game::player1) game::initclient();
            savedstate = game::player1->state;
            other = physicstest::addclient(5, 51, vec(300, 400, 600));
            other->yaw = 33;
            other->pitch = 12;
        }
        void TearDown() override
        {
            game::player1->state = savedstate;
            // Following ends before client 5 is dropped, so that the number never names a removed
            // client.
            game::following = -1;
            thirdperson = 0;
            physicstest::dropclient(5);
            phystestbase::TearDown();
        }
    };

    TEST_F(follow, aspectatorcameracollidesonlywhileitfollows)
    {
        game::player1->state = CS_SPECTATOR;
        game::following = -1;
        EXPECT_FALSE(game::collidecamera());
        EXPECT_EQ(game::hudplayer(), game::player1);
        game::following = 5;
        EXPECT_TRUE(game::collidecamera());
        EXPECT_EQ(game::hudplayer(), other);
        // Copies the followed client's position, yaw and pitch onto player1, so the spectator's
        // own body moves along with it.
        game::setupcamera();
        EXPECT_EQ(game::player1->o, other->o);
        EXPECT_EQ(game::player1->yaw, 33);
        EXPECT_EQ(game::player1->pitch, 12);
        // In third person the HUD belongs to player1 again, even while following.
        thirdperson = 1;
        EXPECT_EQ(game::hudplayer(), game::player1);
        // following is still 5 here: leaving the spectator state is enough to end the following.
        game::player1->state = CS_EDITING;
        EXPECT_FALSE(game::collidecamera());
        EXPECT_EQ(game::followingplayer(), nullptr);
    }
}
