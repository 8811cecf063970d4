// Stand-in for the shader code until it exists: its two start-up settings
// (set by -f, written to init.lua) are here, with their notices; no shader
// and no cube map is ever loaded, the texture units need no set-up, and the
// driver's GLSL is tried with one trivial fragment shader.
#include "shaderseam.h"
#include "vaneeds.h"
#include "glcaps.h"
#include "video.h"

static void var_shaders() { initwarning("shaders"); }
int &useshaders = *var::regivar("shaders", -1, -1, 1, nullptr, var_shaders, 0, __FILE__, __LINE__);
VARF(shaderprecision, 0, 0, 2, initwarning("shader quality"));

void loadshaders() {}
void reloadshaders() {}
void cleanupshaders() {}
void inittmus() {}

Texture *cubemaploadwildcard(Texture *t, const char *name, bool mipit, bool msg, bool transient)
{
    return nullptr;
}

bool checkglslsupport()
{
    const char *source = "void main(void) {\n   gl_FragColor = vec4(0.0);\n}\n";
    GLhandleARB obj = glCreateShaderObject_(GL_FRAGMENT_SHADER_ARB);
    if(!obj) return false;
    glShaderSource_(obj, 1, &source, nullptr);
    glCompileShader_(obj);
    GLint success = 0;
    glGetObjectParameteriv_(obj, GL_OBJECT_COMPILE_STATUS_ARB, &success);
    if(success)
    {
        GLhandleARB program = glCreateProgramObject_();
        success = 0;
        if(program)
        {
            glAttachObject_(program, obj);
            glLinkProgram_(program);
            glGetObjectParameteriv_(program, GL_OBJECT_LINK_STATUS_ARB, &success);
            glDeleteObject_(program);
        }
    }
    glDeleteObject_(obj);
    return success != 0;
}

// No texture slot is ever pending.
void dobgload(bool force) {}
// Without texture slots faces are built with the default slot; no slot has
// textures to load ahead or grass to draw, and lightmaps are drawn.
void getfaceslot(int tex, faceslot &fs, bool load) { defaultfaceslot(tex, fs, load); }
void precacheslot(int tex) {}
void usegrassshader() {}
bool lightsenabled() { return true; }
