#pragma once

namespace cmn::ParamIds
{
/** Ids of the processor's main parameters, shared by the stage that creates them,
    the processor that maps them and the controls that attach to them. */
inline constexpr const char* bypass = "bypass";
inline constexpr const char* inMode = "in_mode";
inline constexpr const char* inLevel = "in_level";
inline constexpr const char* outLevel = "out_level";
inline constexpr const char* dryWet = "dry_wet";
inline constexpr const char* osFactor = "os_factor";
inline constexpr const char* osMode = "os_mode";
inline constexpr const char* osRenderFactor = "os_render_factor";
inline constexpr const char* osRenderMode = "os_render_mode";
inline constexpr const char* osRenderSame = "os_render_same";

/** Settings key (not a parameter) watched by the forwarding manager. */
inline constexpr const char* refreshParamTree = "refresh_param_tree";
} // namespace cmn::ParamIds
