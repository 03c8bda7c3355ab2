/* Nested blocks and a pass without shaders. */
#ifndef USE_SPECULAR_PLANAR_TEXTURE
float Level : SpecularLevel;
#ifdef USE_REFRACTION_TEXTURE
texture Depth : TextureDepth;
#else
texture Environment : TextureEnvironment;
#endif
#else
texture Specular : TextureSpecular;
#endif
technique fixed
{
    pass only
    {
        StencilEnable = False;
        BlendOp = RevSubtract;
        CullMode = None;
    }
}
