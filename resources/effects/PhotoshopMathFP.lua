-- PhotoshopMathFP: the layer blend modes of the diffuse mix as ps_2_0 assembly. Every function
-- takes the base colour in r0 and the blend colour in r1 and leaves the result in r2.xyz; they
-- use r3 to r5 and the constants c10 = (0.5, 1, 2, 0) and c11 = the luminance weights, which
-- PhotoshopMath.Constants defines.
PhotoshopMath = {}

PhotoshopMath.Constants = "def c10, 0.5, 1, 2, 0\n" ..
                          "def c11, 0.3, 0.59, 0.11, 0\n"

function PhotoshopMath.Multiply()
    return "mul r2.xyz, r0, r1\n"
end

-- 1 - (1 - base) (1 - blend)
function PhotoshopMath.Screen()
    return "add r3.xyz, c10.y, -r0\n" ..
           "add r4.xyz, c10.y, -r1\n" ..
           "mul r3.xyz, r3, r4\n" ..
           "add r2.xyz, c10.y, -r3\n"
end

function PhotoshopMath.Add()
    return "add_sat r2.xyz, r0, r1\n"
end

-- Multiply where the base is dark, screen (doubled) where it is light.
function PhotoshopMath.Overlay()
    return "mul r3.xyz, r0, r1\n" ..
           "add r3.xyz, r3, r3\n" ..
           "add r4.xyz, c10.y, -r0\n" ..
           "add r5.xyz, c10.y, -r1\n" ..
           "mul r4.xyz, r4, r5\n" ..
           "add r4.xyz, r4, r4\n" ..
           "add r4.xyz, c10.y, -r4\n" ..
           "add r5.xyz, r0, -c10.x\n" ..
           "cmp r2.xyz, r5, r4, r3\n"
end

-- The blend colour at the base's luminance.
function PhotoshopMath.Color()
    return "dp3 r3.x, r0, c11\n" ..
           "dp3 r3.y, r1, c11\n" ..
           "add r3.x, r3.x, -r3.y\n" ..
           "add_sat r2.xyz, r1, r3.x\n"
end

-- By the material's mix type: 1 multiply, 2 overlay, 3 add, 4 colour, 5 screen; any other
-- value multiplies.
function PhotoshopMath.Blend(mixType)
    local modes = {PhotoshopMath.Multiply, PhotoshopMath.Overlay, PhotoshopMath.Add,
                   PhotoshopMath.Color, PhotoshopMath.Screen}
    local mode = modes[mixType] or PhotoshopMath.Multiply
    return mode()
end
