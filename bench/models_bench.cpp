// Loading models against the floor of reading their bytes, in the same run:
//  - obj65k: an OBJ grid of 65025 vertices (255 x 255, each with its own
//    texture coordinate and normal) against reading the file and parsing
//    its numbers with strtof alone; goal 4.
//  - iqm16m: an IQM of 60000 vertices, 100 joints and 11000 frames of six
//    channels a joint (close to the 16 MiB a file may have) with its
//    animation, against reading the file and decoding every 16-bit channel
//    value into a float; goal 30 (the load turns 1.1 million channel sets
//    into bone transforms, each a few dual-quaternion products).
//  - md5bones100x1000: an MD5 mesh of 100 joints and its animation of 1000
//    frames of 600 components, against reading both files and parsing
//    their numbers with strtof alone; goal 4.
//  - objpiled65k: an OBJ whose 65025 corners all stand at one place (each
//    with its own texture coordinate, no normals, so that the normals are
//    smoothed), against reading and parsing it as for obj65k; goal 4: a
//    file cannot make the smoothing take the square of its vertex count.
// Each load reads the files afresh (the mesh groups from the last one are
// released first).
#include "kx_lua.h"
#include "models.h"
#include "ratio.h"
#include "modelrelease.h"
#include "../tools/iqmwriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    std::string home;

    std::string modeldir(const std::string &name) { return home + "/data/models/bench/" + name; }

    void writefile(const std::string &file, const std::string &data)
    {
        std::string dir = file.substr(0, file.rfind('/'));
        if(system(("mkdir -p '" + dir + "'").c_str())) {}
        FILE *f = fopen(file.c_str(), "wb");
        if(!f) return;
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }

    std::string readbytes(const std::string &file)
    {
        std::string data;
        FILE *f = fopen(file.c_str(), "rb");
        if(!f) return data;
        char buf[65536];
        size_t n;
        while((n = fread(buf, 1, sizeof(buf), f)) > 0) data.append(buf, n);
        fclose(f);
        return data;
    }

    // Every number of a text, parsed with strtof.
    float parsenumbers(const std::string &text)
    {
        float sum = 0;
        const char *s = text.c_str();
        while(*s)
        {
            char *end;
            float v = strtof(s, &end);
            if(end == s) s++;
            else
            {
                sum += v;
                s = end;
            }
        }
        return sum;
    }

    std::string objgrid()
    {
        const int N = 255;
        std::string text;
        char line[128];
        for(int y = 0; y < N; y++) for(int x = 0; x < N; x++)
        {
            snprintf(line, sizeof(line), "v %d %.3f %d\nvt %.4f %.4f\nvn 0 1 0\n", x, sinf(x * 0.1f) * cosf(y * 0.1f), y,
                     x / float(N), y / float(N));
            text += line;
        }
        for(int y = 0; y + 1 < N; y++) for(int x = 0; x + 1 < N; x++)
        {
            int a = y * N + x + 1, b = a + 1, c = a + N + 1, d = a + N;
            snprintf(line, sizeof(line), "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
            text += line;
        }
        return text;
    }

    std::string objpiled()
    {
        const int N = 255;
        std::string text = "v 0 0 0\n";
        char line[128];
        for(int i = 0; i < N * N; i++)
        {
            snprintf(line, sizeof(line), "vt %.5f %.5f\n", (i % N) / float(N), (i / N) / float(N));
            text += line;
        }
        for(int i = 0; i + 2 < N * N; i += 3)
        {
            snprintf(line, sizeof(line), "f 1/%d 1/%d 1/%d\n", i + 1, i + 2, i + 3);
            text += line;
        }
        return text;
    }

    std::vector<uint8_t> iqmfile()
    {
        iqmwriter::model m;
        const int JOINTS = 100, FRAMES = 11000;
        for(int j = 0; j < JOINTS; j++)
        {
            const float at[3] = { 0, 0, j ? 1.0f : 0.0f };
            m.joints.push_back({ "j" + std::to_string(j), j - 1, iqmwriter::rotation(0, 0, 1, 0, at) });
        }
        iqmwriter::mesh me;
        me.name = "strip";
        for(int i = 0; i < 60000; i++)
        {
            iqmwriter::vertex v = {};
            v.pos[0] = float(i % 2);
            v.pos[2] = float(i / 2) * 0.01f;
            v.norm[0] = 1;
            v.tc[1] = i / 60000.0f;
            v.bones[0] = uint8_t((i / 600) % JOINTS);
            v.bones[1] = uint8_t((i / 600 + 1) % JOINTS);
            v.weights[0] = 192;
            v.weights[1] = 63;
            me.verts.push_back(v);
        }
        for(uint32_t i = 0; i + 2 < 60000; i += 3) me.tris.insert(me.tris.end(), { i, i + 1, i + 2 });
        m.meshes = { me };
        iqmwriter::anim a = { "wave", {} };
        for(int f = 0; f < FRAMES; f++)
        {
            std::vector<iqmwriter::pose> frame;
            for(int j = 0; j < JOINTS; j++)
            {
                // Every channel moves, so each frame holds six values a joint.
                const float at[3] = { 0.1f * sinf(f * 0.02f), 0.1f * cosf(f * 0.03f), (j ? 1.0f : 0.0f) + 0.1f * sinf(f * 0.05f) };
                float ax = 1, ay = 0.5f + 0.3f * sinf(f * 0.01f), az = 0.2f, len = sqrtf(ax * ax + ay * ay + az * az);
                frame.push_back(iqmwriter::rotation(ax / len, ay / len, az / len, 0.3f * sinf(f * 0.01f + j), at));
            }
            a.frames.push_back(frame);
        }
        m.anims = { a };
        return iqmwriter::write(m);
    }

    void md5files(std::string &mesh, std::string &anim)
    {
        const int JOINTS = 100, FRAMES = 1000;
        char line[256];
        mesh = "MD5Version 10\nnumJoints 100\nnumMeshes 1\njoints {\n";
        for(int j = 0; j < JOINTS; j++)
        {
            snprintf(line, sizeof(line), "\t\"j%d\" %d ( 0 0 %d ) ( 0 0 0 )\n", j, j - 1, j);
            mesh += line;
        }
        mesh += "}\nmesh {\n\tshader \"skin.png\"\n\tnumverts 200\n";
        for(int i = 0; i < 200; i++)
        {
            snprintf(line, sizeof(line), "\tvert %d ( 0 %f ) %d 1\n", i, i / 200.0f, i);
            mesh += line;
        }
        mesh += "\tnumtris 198\n";
        for(int i = 0; i < 198; i++)
        {
            snprintf(line, sizeof(line), "\ttri %d %d %d %d\n", i, i, i + 1, i + 2);
            mesh += line;
        }
        mesh += "\tnumweights 200\n";
        for(int i = 0; i < 200; i++)
        {
            snprintf(line, sizeof(line), "\tweight %d %d 1 ( %d 0 0 )\n", i, i / 2, i % 2);
            mesh += line;
        }
        mesh += "}\n";
        anim = "MD5Version 10\nnumFrames 1000\nnumJoints 100\nframeRate 24\nnumAnimatedComponents 600\nhierarchy {\n";
        for(int j = 0; j < JOINTS; j++)
        {
            snprintf(line, sizeof(line), "\t\"j%d\" %d 63 %d\n", j, j - 1, j * 6);
            anim += line;
        }
        anim += "}\nbaseframe {\n";
        for(int j = 0; j < JOINTS; j++) anim += j ? "\t( 0 0 1 ) ( 0 0 0 )\n" : "\t( 0 0 0 ) ( 0 0 0 )\n";
        anim += "}\n";
        for(int f = 0; f < FRAMES; f++)
        {
            snprintf(line, sizeof(line), "frame %d {\n", f);
            anim += line;
            for(int j = 0; j < JOINTS; j++)
            {
                float s = 0.2f * sinf(f * 0.05f + j);
                snprintf(line, sizeof(line), "\t0 0 %d %.5f 0 0\n", j ? 1 : 0, s);
                anim += line;
            }
            anim += "}\n";
        }
    }

    void loadonce(const char *name)
    {
        if(!loadmodel(name)) printf("%s did not load\n", name);
        releasemodels();
    }
}

int main()
{
    if(!freopen("/dev/null", "w", stderr)) {}
    char dir[] = "/tmp/korvex-modelbench-XXXXXX";
    home = mkdtemp(dir);
    sethomedir(home.c_str());
    lua::engine.create();

    std::string obj = objgrid();
    writefile(modeldir("obj") + "/tris.obj", obj);
    std::string piled = objpiled();
    writefile(modeldir("piled") + "/piled.obj", piled);
    writefile(modeldir("piled") + "/obj.lua", "obj.load('piled.obj', 60)");
    std::vector<uint8_t> iqm = iqmfile();
    writefile(modeldir("iqm") + "/iqm.iqm", std::string(iqm.begin(), iqm.end()));
    writefile(modeldir("iqm") + "/iqm.lua", "iqm.load('iqm.iqm') iqm.anim('idle', 'iqm.iqm')");
    std::string mesh, anim;
    md5files(mesh, anim);
    writefile(modeldir("md5") + "/md5.md5mesh", mesh);
    writefile(modeldir("md5") + "/md5.md5anim", anim);
    printf("obj: %zu bytes, iqm: %zu bytes, md5: %zu + %zu bytes\n", obj.size(), iqm.size(), mesh.size(), anim.size());

    benchratio::report report;
    int reps = benchratio::repetitions(5);
    volatile float sink = 0;
    report.compare("obj65k", reps, [&] { sink = sink + parsenumbers(readbytes(modeldir("obj") + "/tris.obj")); },
                   [] { loadonce("bench/obj"); }, 4);
    report.compare("objpiled65k", reps, [&] { sink = sink + parsenumbers(readbytes(modeldir("piled") + "/piled.obj")); },
                   [] { loadonce("bench/piled"); }, 4);
    report.compare("iqm16m", reps, [&]
    {
        std::string data = readbytes(modeldir("iqm") + "/iqm.iqm");
        uint32_t ofs = 0, num = 0, channels = 0;
        memcpy(&num, &data[92], 4);
        memcpy(&channels, &data[96], 4);
        memcpy(&ofs, &data[100], 4);
        float sum = 0;
        for(size_t i = ofs; i + 2 <= data.size() && i < ofs + size_t(num) * channels * 2; i += 2)
        {
            uint16_t v;
            memcpy(&v, &data[i], 2);
            sum += v * 0.001f;
        }
        sink = sink + sum;
    }, [] { loadonce("bench/iqm"); }, 30);
    report.compare("md5bones100x1000", reps, [&]
    {
        sink = sink + parsenumbers(readbytes(modeldir("md5") + "/md5.md5mesh")) + parsenumbers(readbytes(modeldir("md5") + "/md5.md5anim"));
    }, [] { loadonce("bench/md5"); }, 4);
    report.finish();
    lua::engine.destroy();
    if(system(("rm -rf '" + home + "'").c_str())) {}
    return 0;
}
