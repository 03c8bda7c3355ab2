// Small effect files for material tests: a scratch directory in front of the main storage with a
// fresh effect manager over it while the object lives, and texts of tiny fixed-function effects.
#pragma once

#include "Graphics/EffectManager.h"
#include "Graphics/MaterialTechnique.h"
#include "Support/TempDirectory.h"
#include "Utils/Storage.h"

#include <string>
#include <vector>

class MaterialEffectFiles
{
public:
    MaterialEffectFiles()
    {
        EffectManager::DeleteInstance();
        m_Disk.SetRootDirectory(m_Directory.Path());
        Storage::CMainStorage::GetInstance().AddStorage(&m_Disk, true);
        m_bSavedMixSwitch = g_DiffuseMixByEffectSet;
        g_DiffuseMixByEffectSet = false;
    }
    // The manager closes its files through the storage, so it goes first.
    ~MaterialEffectFiles()
    {
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Disk);
        g_DiffuseMixByEffectSet = m_bSavedMixSwitch;
    }
    MaterialEffectFiles(const MaterialEffectFiles&) = delete;
    MaterialEffectFiles& operator=(const MaterialEffectFiles&) = delete;

    void Write(const std::string& fileName, const std::string& text)
    {
        m_Directory.Write(fileName, text);
    }

    // An effect of the given name and condition textures, one technique with the given passes.
    static std::string Text(const std::string& name, const std::vector<std::string>& maps,
                            const std::vector<std::string>& passes,
                            const std::string& technique = "Main")
    {
        std::string text = "<Effect><Name>" + name + "</Name><Condition>";
        for (const std::string& map : maps)
            text += "<Texture>" + map + "</Texture>";
        text += "</Condition><Technique><Name>" + technique + "</Name>";
        for (const std::string& pass : passes)
            text += "<Pass>" + pass + "</Pass>";
        return text + "</Technique></Effect>";
    }

    // Lit vertex colours: the pass switches stage 0 off, so the lit diffuse colour is drawn.
    static std::string LitPass() { return "<RenderState State=\"Lighting\" Value=\"TRUE\"/>"; }

    // A lit pass whose vertex shader reads the tangent stream, so that a material drawn with it
    // needs tangent frames.
    static std::string TangentPass()
    {
        return LitPass() +
               "<VertexShader><Declaration><Stream><Register Number=\"0\" Type=\"Float3\" "
               "Semantics=\"Position\"/></Stream><Stream><Register Number=\"1\" "
               "Type=\"Float4\" Semantics=\"Tangent\"/></Stream></Declaration><Code>"
               "<![CDATA[vs_2_0\ndcl_position v0\ndcl_tangent v1\nmov oPos, v0\n]]>"
               "</Code></VertexShader>";
    }

    // The diffuse map's texture as it is, unlit, with its coordinate set and transform.
    static std::string DiffusePass()
    {
        return "<Stage>"
               "<TextureStageState State=\"ColorArg1\" Value=\"Texture\"/>"
               "<TextureStageState State=\"ColorOp\" Value=\"SelectArg1\"/>"
               "<TextureStageState State=\"AlphaArg1\" Value=\"Texture\"/>"
               "<TextureStageState State=\"AlphaOp\" Value=\"SelectArg1\"/>"
               "<Texture Value=\"Variable:Diffuse\"/>"
               "<TextureStageState State=\"TexCoordIndex\" "
               "Value=\"Variable:DiffuseTexCoordIndex\"/>"
               "<TextureStageState State=\"TextureTransformFlags\" "
               "Value=\"Variable:DiffuseTransformFlags\"/>"
               "</Stage>"
               "<Transform State=\"Texture0\" Value=\"Variable:DiffuseTransformMatrix\"/>"
               "<RenderState State=\"Lighting\" Value=\"FALSE\"/>";
    }

private:
    TempDirectory m_Directory;
    Storage::CDiskStorage m_Disk;
    bool m_bSavedMixSwitch = true;
};
