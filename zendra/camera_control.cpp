// The camera behind the player: lifted, pulled back along the view without
// passing through walls, smoothed over time; the forces scripts put on it for
// one placement; and the mouselook and character-viewing modes.
#include "camera_control.h"
#include "cube.h"
#include "localplayer.h"
#include "physics.h"
#include "sound.h"
#include "ui.h"

namespace CameraControl
{
    VAR(cammovedist, 5, 10, 200);
    VAR(cam_dist, 0, 50, 200);
    FVARP(cameraheight, 0, 10, 50);
    FVAR(smoothcamera, 0, 0.2f, 100);
    FVARP(cameraavoid, 0, 0.33f, 1);

    static int saved_cam_dist = 0;
    static physent forcedCamera;
    static bool useForcedCamera = false, useForcedPosition = false, useForcedYaw = false, useForcedPitch = false,
                useForcedRoll = false;
    float forcedCameraFov = -1;
    // The value to put back once forcing ends; -1 means nothing is held. Only 0 is ever stored,
    // since forcing acts only when the view was not third person.
    static int savedThirdperson = -1;

    // The third-person view stays on while a force is in effect.
    static void setthirdperson(int value)
    {
        var::cvar *v = var::get("thirdperson");
        if(v) v->set(value, false, true);
        else thirdperson = value;
    }

    static void forcethirdperson()
    {
        // Several forces can arrive before one placement. Only the first finds thirdperson off, so
        // the later ones cannot overwrite the saved value.
        if(!thirdperson && savedThirdperson == -1)
        {
            savedThirdperson = 0;
            setthirdperson(1);
        }
    }

    void incrementCameraDist(int dir)
    {
        logger::log(logger::DEBUG, "changing camera increment: %d\r\n", dir);
        cam_dist += dir * cammovedist;
    }

    void prepareCharacterViewing()
    {
        if(player) player->pitch = 0;
        if(camera1) camera1->pitch = 0;
        // The distance is saved before it is overwritten, so calls must alternate with
        // stopCharacterViewing: a second call in a row would save 24 as the user's distance.
        saved_cam_dist = cam_dist;
        cam_dist = 24;
    }

    void stopCharacterViewing() { cam_dist = saved_cam_dist; }

    void forcePosition(vec &position)
    {
        useForcedPosition = true;
        forcedCamera.o = position;
        forcethirdperson();
    }

    // One angle waits for the next placement.
    static void forceangle(bool &flag, float &angle, float value)
    {
        flag = true;
        angle = value;
        forcethirdperson();
    }

    void forceYaw(float yaw) { forceangle(useForcedYaw, forcedCamera.yaw, yaw); }
    void forcePitch(float pitch) { forceangle(useForcedPitch, forcedCamera.pitch, pitch); }
    void forceRoll(float roll) { forceangle(useForcedRoll, forcedCamera.roll, roll); }

    void forceFov(float fov)
    {
        forcedCameraFov = fov;
        forcethirdperson();
    }

    void forceCamera(vec &position, float yaw, float pitch, float roll, float fov)
    {
        // This flag makes the next placement end right after the forces are applied. Without it, a
        // forced position or angle only replaces the starting value, and the camera is still
        // lifted, pulled back and smoothed from there.
        useForcedCamera = true;
        forcePosition(position);
        forceYaw(yaw);
        forcePitch(pitch);
        forceRoll(roll);
        forceFov(fov);
    }

    physent *getCamera() { return camera1; }

    // Copies the waiting forces to the camera and clears each flag, so a force lasts one placement
    // unless it is set again. Returns true only for a force from forceCamera.
    static bool applyforces(physent *camera)
    {
        if(useForcedPosition) { camera->o = forcedCamera.o; useForcedPosition = false; }
        if(useForcedYaw) { camera->yaw = forcedCamera.yaw; useForcedYaw = false; }
        if(useForcedPitch) { camera->pitch = forcedCamera.pitch; useForcedPitch = false; }
        if(useForcedRoll) { camera->roll = forcedCamera.roll; useForcedRoll = false; }
        if(!useForcedCamera) return false;
        useForcedCamera = false;
        return true;
    }

    // Moves in whole steps until blocked, then completes the last fraction
    // in tenths.
    static void movecarefully(physent *camera, const vec &dir, float dist, const vec &start)
    {
        movecamera(camera, dir, dist, 1);
        // What is left is measured from start and held to one unit. If a move of 10.4 is blocked
        // after 6, the remaining 4.4 becomes 1, so the camera creeps closer to the wall in small
        // steps.
        movecamera(camera, dir, clamp(dist - camera->o.dist(start), 0.0f, 1.0f), 0.1f);
    }

    // The share of the old value to keep this frame: 20 ms with smoothcamera at 0.2 gives 1 - 0.02
    // / 0.2 = 0.9, and 200 ms or more gives 0. Callers must check that smoothcamera is not zero,
    // as it is the divisor.
    static float smoothing() { return clamp(1.0f - (curtime / 1000.0f) / smoothcamera, 0.0f, 1.0f); }

    static void placebehind(physent *camera, const vec &dir)
    {
        static float lastDist = 5;
        if(!game::collidecamera())
        {
            camera->o.z += cameraheight;
            camera->o.add(vec(dir).mul(float(cam_dist)));
            return;
        }
        vec start(camera->o);
        if(thirdperson)
        {
            movecarefully(camera, vec(0, 0, 1), cameraheight, start);
            // The pull back is measured from the lifted point, so the height does not count
            // towards the distance.
            start = camera->o;
        }
        movecarefully(camera, dir, float(cam_dist), start);
        if(smoothcamera)
        {
            // The first move found how far the camera can go. With 50 reached, cameraavoid at 0.33
            // and k at 0.9, d is 33.5 and a lastDist of 5 grows to 7.85. The move is then repeated
            // from start, because the smoothed distance may still be longer than the room a nearer
            // wall leaves.
            float d = camera->o.dist(start) * (1 - cameraavoid), k = smoothing();
            float dist = lastDist * k + d * (1 - k);
            camera->o = start;
            movecarefully(camera, dir, dist, start);
            lastDist = dist;
        }
    }

    // Shifts angle by whole turns to within 180 degrees of target, so that blending takes the
    // short way round: 350 against a target of 10 becomes -10. The result may therefore lie
    // outside 0 to 360.
    static void wrapnear(float &angle, float target)
    {
        while(angle - target > 180) angle -= 360;
        while(angle - target < -180) angle += 360;
    }

    static void smoothview(physent *camera)
    {
        static physent *actualCamera = nullptr;
        static vec lastPlayerPosition(0, 0, 0);
        if(!actualCamera) actualCamera = new physent;
        physent &actual = *actualCamera;
        wrapnear(actual.yaw, camera->yaw);
        wrapnear(actual.pitch, camera->pitch);
        vec playerpos = player ? player->o : vec(0, 0, 0);
        float playerradius = player ? player->radius : 0;
        // Large jumps are taken at once instead of being glided through. Without a player the
        // radius is 0, so the distance test fails and nothing is smoothed.
        if(smoothcamera && !GuiControl::isMouselooking() && actual.o.dist(camera->o) < playerradius * 50 &&
           fabsf(actual.yaw - camera->yaw) < 30 && fabsf(actual.pitch - camera->pitch) < 30)
        {
            float k = smoothing();
            vec moved(actual.o);
            // The old place is first carried along by the player's own movement, so only the
            // camera's offset from the player is eased and the view does not trail behind a
            // runner.
            moved.add(vec(playerpos).sub(lastPlayerPosition));
            actual.o = moved.mul(k).add(vec(camera->o).mul(1 - k));
            actual.yaw = k * actual.yaw + (1 - k) * camera->yaw;
            actual.pitch = k * actual.pitch + (1 - k) * camera->pitch;
            camera->o = actual.o;
            camera->yaw = actual.yaw;
            camera->pitch = actual.pitch;
        }
        else
        {
            actual.o = camera->o;
            actual.yaw = camera->yaw;
            actual.pitch = camera->pitch;
        }
        lastPlayerPosition = playerpos;
    }

    void positionCamera(physent *camera)
    {
        if(!camera) return;
        logger::log(logger::INFO, "CameraControl::positionCamera\r\n");
        logger::logindent ind(logger::INFO);
        // Forces come before the direction is worked out, so a forced yaw or pitch also decides
        // which way the camera is pulled back.
        if(applyforces(camera)) return;
        if(savedThirdperson != -1)
        {
            setthirdperson(savedThirdperson);
            savedThirdperson = -1;
        }
        float saved = camera->maxspeed;
        camera->maxspeed = 50;
        vec dir;
        // The -1 asks for backward movement, so dir points from the player towards the camera.
        vecfromyawpitch(camera->yaw, camera->pitch, -1, 0, dir);
        if(GuiControl::isCharacterViewing() && player) camera->o = player->o;
        placebehind(camera, dir);
        camera->maxspeed = saved;
        smoothview(camera);
    }
}

namespace GuiControl
{
    static bool _isMouselooking = true, _isCharacterViewing = false;

    bool isMouselooking() { return _isMouselooking; }

    void toggleMouselook()
    {
        _isMouselooking = !_isMouselooking;
        gui::resetcursor();
    }

    bool isCharacterViewing() { return _isCharacterViewing; }

    void toggleCharacterViewing()
    {
        // The flag still holds the old mode here and is flipped afterwards, which keeps the saving
        // and restoring of the distance in pairs.
        if(_isCharacterViewing) CameraControl::stopCharacterViewing();
        else CameraControl::prepareCharacterViewing();
        _isCharacterViewing = !_isCharacterViewing;
    }

    void menuKeyClickTrigger() { playsound(S_MENUCLICK); }
}
