# The generated city's packs and files: every pack's description as scenepack-write reads it,
# with the rule that a name appears once in the whole city, and the drawn textures and text files
# that lie beside the packs.
import json
import os


class GeneratorError(Exception):
    """A rule of the city is broken: the generator stops and writes nothing more."""


class Pack:
    """One scene pack: its materials, named meshes, objects and embedded textures."""

    def __init__(self, city, file_name, about, scene):
        self.city = city
        self.file_name = file_name
        # The renderer's scene the pack loads into: names are unique within one scene.
        self.scene = scene
        self.description = {"metadata": {"scene": os.path.splitext(file_name)[0], "about": about},
                            "textures": [], "materials": [], "meshes": [], "objects": []}
        self._material_names = set()
        self._mesh_names = set()
        self._texture_names = set()

    def texture(self, name):
        """Embeds a texture the city drew (City.image or City.write_binary) in this pack."""
        if name not in self._texture_names:
            if name not in self.city.files:
                raise GeneratorError("%s: texture %s was never drawn" % (self.file_name, name))
            self._texture_names.add(name)
            self.description["textures"].append(name)
        return name

    def material(self, material):
        name = material["name"]
        if name in self._material_names:
            raise GeneratorError("%s: material %s made twice" % (self.file_name, name))
        for entry in material.get("maps", []):
            for texture in [entry.get("texture")] + entry.get("textures", []):
                if texture and texture in self.city.files:
                    self.texture(texture)
        self._material_names.add(name)
        self.description["materials"].append(material)
        return name

    def has_material(self, name):
        return name in self._material_names

    def mesh(self, mesh):
        name = mesh["name"]
        if name in self._mesh_names:
            raise GeneratorError("%s: mesh %s made twice" % (self.file_name, name))
        self._mesh_names.add(name)
        self.description["meshes"].append(mesh)
        return name

    def object(self, entry):
        """Adds a top-level object (with its children): every name in it must be new to the city."""
        self._claim(entry)
        self.description["objects"].append(entry)
        return entry

    def _claim(self, entry):
        self.city.claim_name(self.scene, entry["name"], self.file_name)
        for child in entry.get("children", []):
            self._claim(child)

    def set(self, key, value):
        self.description[key] = value


class City:
    """Everything the generator writes: packs by file name, and the other files by name."""

    def __init__(self):
        self.packs = {}
        self.files = {}
        # (scene, object name) -> the pack that made it.
        self.names = {}
        # Places that one module decides and later ones use (the main crossings, the river).
        self.landmarks = {}
        # Packs and files the renderer reads from its own resources, in the order marked.
        self.embedded = []

    def pack(self, file_name, about="", scene="main"):
        """The pack of that file name, made on first use; scene names the renderer's scene it
        loads into ("main", "reflection" or "skybox")."""
        if file_name not in self.packs:
            self.packs[file_name] = Pack(self, file_name, about, scene)
        return self.packs[file_name]

    def claim_name(self, scene, name, where):
        key = (scene, name)
        if key in self.names:
            raise GeneratorError("object %s made twice (%s and %s)" % (name, self.names[key], where))
        self.names[key] = where

    def embed(self, name):
        """Marks a pack or file to be embedded in the renderer under its name."""
        if name in self.embedded:
            raise GeneratorError("%s embedded twice" % name)
        self.embedded.append(name)

    def _add_file(self, name, writer):
        if name in self.files:
            raise GeneratorError("file %s made twice" % name)
        self.files[name] = writer

    def image(self, name, image):
        """A PIL image saved under name (its extension picks the format)."""
        self._add_file(name, lambda path: image.save(path))

    def write_binary(self, name, data):
        def write(path):
            with open(path, "wb") as out:
                out.write(data)

        self._add_file(name, write)

    def write_text(self, name, text):
        def write(path):
            with open(path, "w", newline="\r\n") as out:
                out.write(text)

        self._add_file(name, write)

    def write_text_lines(self, name, lines):
        """A text file of the lines, which later modules may still append to: it is joined
        when the city is written."""
        self._add_file(name, lambda path: self.write_text_now(path, "\n".join(lines) + "\n"))

    @staticmethod
    def write_text_now(path, text):
        with open(path, "w", newline="\r\n") as out:
            out.write(text)

    def write(self, out_dir):
        os.makedirs(out_dir, exist_ok=True)
        for name in sorted(self.files):
            self.files[name](os.path.join(out_dir, name))
        for file_name in sorted(self.packs):
            path = os.path.join(out_dir, os.path.splitext(file_name)[0] + ".json")
            with open(path, "w") as out:
                json.dump(self.packs[file_name].description, out, indent=1, sort_keys=False)
                out.write("\n")
