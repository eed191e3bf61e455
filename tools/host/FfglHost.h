// ffglhost: loads an FFGL 2.x plugin the way a host does and drives it in a
// headless OpenGL context. One include for everything:
//
//   auto gl = ffglhost::HeadlessGL::Create();              // 4.1+ core, current
//   auto plugin = ffglhost::PluginLibrary::Load(path);      // dlopen + plugMain
//   plugin->Initialise();
//   ffglhost::HostFramebuffer target(256, 144);
//   target.Bind();
//   ffglhost::GLStateCheck check;                           // records fbo + viewport
//   void* instance = plugin->InstantiateGL(256, 144);
//   auto problems = check.Verify();                         // empty when clean
//   ffglhost::HostTexture input(256, 144, pixels);
//   ffglhost::ProcessFrame(*plugin, instance, &input, target);
//   std::vector<uint8_t> out = target.ReadRgba8();
//   plugin->DeinstantiateGL(instance);
//   plugin->Deinitialise();
#pragma once

#include "host/FfglAbi.h"
#include "host/GLResources.h"
#include "host/GLStateCheck.h"
#include "host/HeadlessGL.h"
#include "host/PluginLibrary.h"
#include "host/StdoutCapture.h"
